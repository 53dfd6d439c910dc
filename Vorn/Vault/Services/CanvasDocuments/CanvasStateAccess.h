#pragma once

// The open canvas's live model as the Vault file operations see it: the
// excerpts placed on it, and the re-derivation of excerpts from their note's
// text. The canvas state derives from this class; the file operations take it
// as an optional argument and hand it on to the reference rewriter.
//
// A QObject so that an operation that suspends can notice that the canvas
// was closed meanwhile (QPointer). The defaults hold no excerpts and change
// nothing. GUI thread only.

#include "VornCore/Document/Excerpt.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace vorn {

class CanvasStateAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CanvasStateAccess() override = default;

    // The canvas's annotation anchors.
    virtual std::vector<Excerpt> annotationAnchors() const { return {}; }

    // Re-derives the text and size of the excerpts that `selects` picks from
    // `noteText`, writes the changed excerpts back and emits their CRDT
    // operations.
    virtual void refreshExcerpts(const std::function<bool(const Excerpt&)>& selects,
                                 const QString& noteText) {
        (void)selects;
        (void)noteText;
    }
};

} // namespace vorn
