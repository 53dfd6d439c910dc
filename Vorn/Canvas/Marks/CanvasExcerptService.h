#pragma once

// What the node store and the snapshot installation ask of the excerpts and
// writing side: keep excerpts attached to their source notes' nodes and
// derive them again from note text. The base class leaves the excerpts as
// they are (it writes no file and touches no note); the excerpt subsystem
// installs the real one on the canvas state, tests install a recording one.
// Note files are written by the canvas state's own note write queue.
// GUI thread only.

#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace vorn {

class CanvasState;

class CanvasExcerptService {
public:
    virtual ~CanvasExcerptService() = default;

    // Links every excerpt again to the node of its source note.
    virtual void reattachExcerpts(CanvasState& state) { (void)state; }
    // Derives again the excerpts that `selects` picks, from `noteText` when
    // given, else from their source notes; stores and announces the changed ones.
    virtual void refreshExcerpts(CanvasState& state, const std::function<bool(const Excerpt&)>& selects,
                                 const std::optional<QString>& noteText) {
        (void)state;
        (void)selects;
        (void)noteText;
    }
    // Refreshes every excerpt of the canvas from its source note.
    virtual void refreshAllExcerpts(CanvasState& state) { (void)state; }
};

} // namespace vorn
