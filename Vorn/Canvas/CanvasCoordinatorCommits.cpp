// The commit steps of finished drags: a link's label or curve with its undo
// step, the geometry of resizing a node by one of its handles, and the two
// tasks that finish a drag of the selected ink or of an ink mark.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <cmath>

namespace vorn {

namespace {

// A card keeps at least this size while it is resized.
constexpr double cardMinimumWidth = 80;
constexpr double cardMinimumHeight = 44;

} // namespace

void CanvasCoordinator::commitLinkDrag(const Link& original, const QString& actionName,
                                       LinkDragCommit commit) {
    if (commit == LinkDragCommit::label)
        canvasState.commitLinkLabelDrag();
    else
        canvasState.commitLinkCurveDrag();
    canvasState.registerLinkChangeUndo(original, actionName);
}

Point CanvasCoordinator::resizedNode(NoteNode& node, CanvasInputResizeHandle handle, NodeResizePart part,
                                     Point delta) {
    if (node.isResizeLocked) {
        node.resizeProportionally(handle, delta);
        return node.position;
    }
    if (node.appearance() != NodeAppearance::card) {
        node.resizeAppearance(handle, delta, part);
        return node.position;
    }
    const Rect r = node.bounds;
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const double dx = delta.x, dy = delta.y;
    moveGrabbedEdges(handle, dx, dy, x, y, w, h);
    // The minimums do not hold the origin back: a left or top edge dragged
    // past them keeps moving while the size stays.
    w = std::max(std::abs(w), cardMinimumWidth);
    h = std::max(std::abs(h), cardMinimumHeight);
    node.bounds = Rect(x, y, w, h);
    node.position = node.bounds.center();
    return node.position;
}

QCoro::Task<void> CanvasCoordinator::finishSelectedInkDrag(std::optional<Point> dropPointWorld,
                                                           std::optional<VornUndoAction> nodeStep) {
    co_await selectedInkDragHandler.finishDrag(dropPointWorld, true, std::move(nodeStep));
}

QCoro::Task<void> CanvasCoordinator::finishInkMarkDrag(std::optional<Point> dropPointWorld) {
    co_await selectedInkDragHandler.finishDrag(dropPointWorld, false, std::nullopt);
}

} // namespace vorn
