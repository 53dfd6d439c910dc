// Applying the live course of gestures to the canvas model: the lasso path,
// drags of nodes, node groups and the selected ink, node resizes, and the
// dispatch of every other drag and resize to its family. At "began" a copy
// of the dragged thing is saved and a presentation state started, "changed"
// only feeds that state, "ended" commits it with one undo step that brings
// the copy back, "cancelled" drops it without touching the model.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/CanvasCoordinatorDragApplication.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <algorithm>
#include <type_traits>

namespace vorn {

namespace coordinator_drags {

namespace {

constexpr double smallestPresentationZoom = 0.0001;

} // namespace

double zoomScale(const CanvasCoordinator& c) {
    return c.canvasState.metalRuntime().zoomScale();
}

Size panOffset(const CanvasCoordinator& c) {
    const Point pan = c.canvasState.metalRuntime().panOffset();
    return {pan.x, pan.y};
}

Point worldPoint(const CanvasCoordinator& c, Point viewPoint) {
    const double zoom = std::max(zoomScale(c), smallestPresentationZoom);
    const Size pan = panOffset(c);
    return {(viewPoint.x - pan.width) / zoom, (viewPoint.y - pan.height) / zoom};
}

Point worldDelta(const CanvasCoordinator& c, Point viewDelta) {
    return viewDelta / std::max(zoomScale(c), smallestPresentationZoom);
}

} // namespace coordinator_drags

namespace {

using coordinator_drags::DragPhase;
using coordinator_drags::DragStep;
using Event = CanvasInputPresentationEvent;

void saveNodeDragOriginals(CanvasCoordinator& c, const QSet<QUuid>& ids) {
    std::map<QUuid, NoteNode> originals;
    for (const QUuid& id : ids)
        if (const auto node = c.canvasState.content().node(id))
            originals.emplace(id, *node);
    c.nodeDragOriginals = std::move(originals);
    c.nodeDragSelectionBagBefore = c.canvasState.selection().modifierGestureState().selectedLassoPathWorld;
}

void forgetNodeDrag(CanvasCoordinator& c) {
    c.nodeDragOriginals.clear();
    c.nodeDragSelectionBagBefore.reset();
}

void applyNodeDrag(CanvasCoordinator& c, const QSet<QUuid>& dragged, const DragStep& step) {
    CanvasState& s = c.canvasState;
    switch (step.phase) {
    case DragPhase::began:
        saveNodeDragOriginals(c, dragged);
        s.beginNodeDrag(dragged, {});
        break;
    case DragPhase::changed:
        s.nodeDrag().applyWorldDelta(coordinator_drags::worldDelta(c, step.deltaViewport));
        break;
    case DragPhase::ended: {
        const Point offset = s.nodeDrag().worldOffset();
        c.inkSelectionHandler.translateSelection(offset);
        s.commitNodeDrag();
        s.registerNodeChangeUndo(c.nodeDragOriginals, QStringLiteral("Move Node"),
                                 c.nodeDragSelectionBagBefore, true);
        forgetNodeDrag(c);
        break;
    }
    case DragPhase::cancelled:
        s.nodeDrag().clear();
        forgetNodeDrag(c);
        break;
    }
}

void applySelectedInkDrag(CanvasCoordinator& c, const DragStep& step) {
    CanvasState& s = c.canvasState;
    switch (step.phase) {
    case DragPhase::began: {
        const QSet<QUuid> nodes = s.selection().selectedNodeIDs();
        saveNodeDragOriginals(c, nodes);
        c.isHandlerOwnedInkTransaction = true;
        c.selectedInkDragHandler.beginDrag();
        s.beginNodeDrag(nodes, c.selectedInkDragHandler.carriedWritingIDs());
        break;
    }
    case DragPhase::changed: {
        const Point delta = coordinator_drags::worldDelta(c, step.deltaViewport);
        s.nodeDrag().applyWorldDelta(delta);
        c.selectedInkDragHandler.moveDrag(delta);
        break;
    }
    case DragPhase::ended: {
        const bool draggedNodes = !c.nodeDragOriginals.empty();
        const Point offset = s.nodeDrag().worldOffset();
        c.inkSelectionHandler.translateSelection(offset);
        c.selectedInkDragHandler.settle(offset);
        s.commitNodeDrag();
        std::optional<VornUndoAction> nodeStep;
        std::optional<Point> dropPoint;
        if (draggedNodes) {
            nodeStep = s.registerNodeChangeUndo(c.nodeDragOriginals, QStringLiteral("Move Node"),
                                                std::nullopt, false);
            forgetNodeDrag(c);
        } else {
            c.nodeDragSelectionBagBefore.reset();
            dropPoint = coordinator_drags::worldPoint(c, step.locationViewport);
        }
        // Not awaited: the handler settles the ink and registers the step.
        auto task = c.finishSelectedInkDrag(dropPoint, std::move(nodeStep));
        (void)task;
        break;
    }
    case DragPhase::cancelled:
        s.nodeDrag().clear();
        forgetNodeDrag(c);
        c.selectedInkDragHandler.cancelDrag();
        c.isHandlerOwnedInkTransaction = false;
        break;
    }
}

void applyNodeResize(CanvasCoordinator& c, const CanvasInputResizeTarget::Node& target,
                     const DragStep& step) {
    CanvasState& s = c.canvasState;
    switch (step.phase) {
    case DragPhase::began: {
        const auto node = s.content().node(target.id);
        if (!node)
            return;
        c.nodeResizeOriginals.insert_or_assign(target.id, *node);
        s.nodeDrag().beginResize(*node);
        break;
    }
    case DragPhase::changed: {
        const Point delta = coordinator_drags::worldDelta(c, step.deltaViewport);
        s.nodeDrag().mutateResizingNode(
            [&](NoteNode& node) { CanvasCoordinator::resizedNode(node, target.handle, target.part, delta); });
        break;
    }
    case DragPhase::ended: {
        const auto saved = c.nodeResizeOriginals.find(target.id);
        if (saved == c.nodeResizeOriginals.end()) {
            s.nodeDrag().cancelResize();
            return;
        }
        const NoteNode original = saved->second;
        c.nodeResizeOriginals.erase(saved);
        auto resized = s.nodeDrag().takeResizeResult();
        if (!resized) {
            s.nodeDrag().cancelResize();
            return;
        }
        resized->modifiedAt = Date::now();
        s.addNode(*resized);
        s.registerNodeChangeUndo({{original.id, original}}, QStringLiteral("Resize Node"), std::nullopt,
                                 true);
        break;
    }
    case DragPhase::cancelled:
        c.nodeResizeOriginals.erase(target.id);
        s.nodeDrag().cancelResize();
        break;
    }
}

void applyDrag(CanvasCoordinator& c, const DragTarget& target, const DragStep& step) {
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DragTarget::Node>) {
                const QSet<QUuid>& selected = c.canvasState.selection().selectedNodeIDs();
                applyNodeDrag(c, selected.contains(t.id) ? selected : QSet<QUuid>{t.id}, step);
            } else if constexpr (std::is_same_v<T, DragTarget::NodeGroup>) {
                applyNodeDrag(c, QSet<QUuid>(t.ids.begin(), t.ids.end()), step);
            } else if constexpr (std::is_same_v<T, DragTarget::SelectedInk>) {
                applySelectedInkDrag(c, step);
            } else if constexpr (std::is_same_v<T, DragTarget::LinkEndpoint>) {
                coordinator_drags::applyLinkEndpointDrag(c, t, step);
            } else if constexpr (std::is_same_v<T, DragTarget::LinkCurve>) {
                coordinator_drags::applyLinkCurveDrag(c, t.id, step);
            } else if constexpr (std::is_same_v<T, DragTarget::LinkLabel>) {
                coordinator_drags::applyLinkLabelDrag(c, t.id, step);
            } else if constexpr (std::is_same_v<T, DragTarget::DiagramPrimitive>) {
                coordinator_drags::applyPrimitiveDrag(c, t.id, step);
            } else if constexpr (std::is_same_v<T, DragTarget::DiagramPrimitiveEndpoint>) {
                coordinator_drags::applyPrimitiveEndpointDrag(c, t, step);
            } else if constexpr (std::is_same_v<T, DragTarget::AnnotationAnchor>) {
                coordinator_drags::applyAnnotationAnchorDrag(c, t.id, step);
            } else if constexpr (std::is_same_v<T, DragTarget::Mark>) {
                coordinator_drags::applyMarkDrag(c, t.id, step);
            }
        },
        target.value);
}

void applyResize(CanvasCoordinator& c, const CanvasInputResizeTarget& target, const DragStep& step) {
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, CanvasInputResizeTarget::Node>)
                applyNodeResize(c, t, step);
            else if constexpr (std::is_same_v<T, CanvasInputResizeTarget::DiagramPrimitive>)
                coordinator_drags::applyPrimitiveResize(c, t, step);
            else if constexpr (std::is_same_v<T, CanvasInputResizeTarget::Writing>)
                coordinator_drags::applyWritingResize(c, t, step);
        },
        target.value);
}

bool isLaterDragOrResizeEvent(const Event& event) {
    return event.as<Event::DragChanged>() || event.as<Event::DragEnded>() ||
           event.as<Event::DragCancelled>() || event.as<Event::ResizeChanged>() ||
           event.as<Event::ResizeEnded>() || event.as<Event::ResizeCancelled>();
}

} // namespace

void CanvasCoordinator::applyPresentationEvent(const CanvasInputPresentationEvent& event) {
    // Drags and resizes wait behind writing that is being finished.
    if (event.as<Event::DragBegan>() || event.as<Event::ResizeBegan>()) {
        if (enqueueWritingActionIfNeeded(PendingWritingAction::gesture(event)))
            return;
    } else if (isLaterDragOrResizeEvent(event) && writingActionTask) {
        // Queued behind the running finish, in arrival order; successive
        // changes of one drag merge into one.
        enqueuePendingGesture(event);
        return;
    }

    CanvasState& s = canvasState;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::PencilBegan>) {
                if (e.tool == DrawingTool::lasso)
                    s.selection().setLiveLassoPathWorld({e.sampleWorld.point});
            } else if constexpr (std::is_same_v<T, Event::PencilMoved>) {
                if (!s.selection().liveLassoPathWorld().empty()) {
                    auto path = s.selection().liveLassoPathWorld();
                    path.push_back(e.sampleWorld.point);
                    s.selection().setLiveLassoPathWorld(std::move(path));
                }
            } else if constexpr (std::is_same_v<T, Event::PencilEnded> ||
                                 std::is_same_v<T, Event::PencilCancelled>) {
                s.selection().setLiveLassoPathWorld({});
            } else if constexpr (std::is_same_v<T, Event::DragBegan>) {
                applyDrag(*this, e.target, DragStep{DragPhase::began, {}, e.locationViewport});
            } else if constexpr (std::is_same_v<T, Event::DragChanged>) {
                applyDrag(*this, e.target, DragStep{DragPhase::changed, e.deltaViewport, e.locationViewport});
            } else if constexpr (std::is_same_v<T, Event::DragEnded>) {
                applyDrag(*this, e.target, DragStep{DragPhase::ended, {}, e.locationViewport});
            } else if constexpr (std::is_same_v<T, Event::DragCancelled>) {
                applyDrag(*this, e.target, DragStep{DragPhase::cancelled, {}, {}});
            } else if constexpr (std::is_same_v<T, Event::ResizeBegan>) {
                applyResize(*this, e.target, DragStep{DragPhase::began, {}, e.locationViewport});
            } else if constexpr (std::is_same_v<T, Event::ResizeChanged>) {
                applyResize(*this, e.target,
                            DragStep{DragPhase::changed, e.deltaViewport, e.locationViewport});
            } else if constexpr (std::is_same_v<T, Event::ResizeEnded>) {
                applyResize(*this, e.target, DragStep{DragPhase::ended, {}, e.locationViewport});
            } else if constexpr (std::is_same_v<T, Event::ResizeCancelled>) {
                applyResize(*this, e.target, DragStep{DragPhase::cancelled, {}, {}});
            }
            // The viewport cases are applied by the runtime and never arrive here.
        },
        event.value);
}

} // namespace vorn
