#pragma once

// Moves the current ink selection when the user drags it: the selected
// strokes and the text marks and excerpts that belong to it. While the drag
// runs only the ink store's offset and the GPU translation change; nothing
// is published. The drag settles once: writing items move in the model, the
// strokes move for good in the store, the ink change is published, and
// finishDrag records one undo step for the whole gesture ("Move Ink",
// "Move Selection" or a companion node step's name).
//
// The coordinator's handler-owned ink transaction flag is true from before
// beginDrag until the drag is finished or cancelled: while it is set the
// coordinator records no "Edit Ink" step of its own. cancelDrag clears it as
// finishDrag does, and a cancel after the settle takes the settled move back
// (ink, marks, excerpts and bag), so an abandoned drag leaves nothing moved.
//
// GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Presentation/VornUndoAction.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/NoteNode.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasState;

class SelectedInkDragHandler {
public:
    using Recognize = std::function<QCoro::Task<QString>(std::vector<InkStroke>, Rect)>;
    // The handwriting-to-note drop: the dropped strokes at their new place,
    // the node and the strokes as they were before the move; true when the
    // note took the ink (it then records its own undo step).
    using DropOntoNote =
        std::function<QCoro::Task<bool>(std::vector<InkStroke>, NoteNode, std::vector<InkStroke>, Recognize)>;

    SelectedInkDragHandler(CanvasState& canvasState, Recognize recognize,
                           bool* handlerOwnedInkTransaction = nullptr);

    void beginDrag();
    void moveDrag(Point by);
    // At most once per drag.
    void settle(Point offsetWorld);
    QCoro::Task<void> finishDrag(std::optional<Point> dropPointWorld, bool restoresSelectionBag,
                                 std::optional<VornUndoAction> companionUndo);
    void cancelDrag();

    // Where a drop onto a note goes; without one a drop onto a note is declined.
    DropOntoNote dropOntoNote;

    bool isSettled() const { return settledChange_.has_value(); }

    // The marks and excerpts the running drag carries with the ink.
    QSet<QUuid> carriedWritingIDs() const;

private:
    struct Snapshot {
        std::map<QUuid, Excerpt> anchors;
        std::map<QUuid, Mark> marks;
        std::optional<std::vector<Point>> bag;
        std::vector<InkMutation> mutations;
    };
    static void applyDragSnapshot(CanvasState& state, const Snapshot& snapshot);
    void setOwned(bool value) {
        if (handlerOwnedInkTransaction_)
            *handlerOwnedInkTransaction_ = value;
    }
    void reset();

    QPointer<CanvasState> canvasState_;
    Recognize recognize_;
    bool* handlerOwnedInkTransaction_;
    std::map<QUuid, Excerpt> originalAnchors_;
    std::map<QUuid, Mark> originalMarks_;
    std::vector<InkStroke> originalStrokes_;
    std::optional<InkStoreChange> settledChange_;
    std::map<QUuid, Excerpt> anchorsBeforeFinish_;
    std::map<QUuid, Excerpt> anchorsAfterFinish_;
    std::map<QUuid, Mark> marksBeforeFinish_;
    std::map<QUuid, Mark> marksAfterFinish_;
    std::vector<Point> originalBagPathWorld_;
    // Alive as long as the handler; undo steps hold it weakly.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace vorn
