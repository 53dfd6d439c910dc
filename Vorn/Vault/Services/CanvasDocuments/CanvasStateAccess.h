#pragma once

// The open canvas's live model as the Vault services see it: the nodes and
// excerpts placed on it, the free node titles, and the re-derivation of
// excerpts from their note's text. The canvas state derives from this class;
// the file operations take it as an optional argument and hand it on to the
// reference rewriter, the node factory and the drop validation read it.
//
// A QObject so that an operation that suspends can notice that the canvas
// was closed meanwhile (QPointer). The defaults hold no nodes and no
// excerpts and change nothing. GUI thread only.

#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QString>
#include <functional>
#include <span>
#include <vector>

namespace vorn {

class CanvasStateAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CanvasStateAccess() override = default;

    // The nodes on the canvas, in list order; valid until the canvas changes.
    virtual std::span<const NoteNode> canvasNodes() const { return {}; }

    // The sanitised title, else the first "<title>-<n>" (n = 1, 2, ...) no
    // node on the canvas has; nothing is reserved.
    virtual QString uniqueNodeTitle(const QString& baseTitle) const {
        return NoteNode::sanitizeTitle(baseTitle);
    }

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
