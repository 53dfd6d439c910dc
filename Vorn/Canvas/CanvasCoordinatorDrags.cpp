// Drags of diagram primitives (moving a primitive, moving a line's end,
// resizing), of annotation anchors and marks, and resizes of writing items.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/CanvasCoordinatorDragApplication.h"
#include "Vorn/Canvas/Presentation/DiagramPrimitiveDragPresentationState.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Canvas/Input/CanvasHitTester.h"

namespace vorn::coordinator_drags {

namespace {

// How near a node a line's dragged end must come to be offered to it.
constexpr double lineEndNodeProximity = 20;
// The smallest side a primitive is resized to, in world points.
constexpr double primitiveMinimumSize = 80;

bool takeSavedPrimitive(CanvasCoordinator& c, const QUuid& id,
                        std::optional<DiagramPrimitive>* saved = nullptr) {
    const auto found = c.primitiveOriginals.find(id);
    if (found == c.primitiveOriginals.end())
        return false;
    if (saved)
        *saved = found->second;
    c.primitiveOriginals.erase(found);
    return true;
}

bool savePrimitive(CanvasCoordinator& c, const QUuid& id, std::optional<DiagramPrimitive>* found = nullptr) {
    const auto primitive = c.canvasState.content().diagramPrimitive(id);
    if (!primitive)
        return false;
    c.primitiveOriginals.insert_or_assign(id, *primitive);
    if (found)
        *found = primitive;
    return true;
}

} // namespace

void applyPrimitiveDrag(CanvasCoordinator& c, const QUuid& id, const DragStep& step) {
    CanvasState& s = c.canvasState;
    DiagramPrimitiveDragPresentationState& drag = s.primitiveDrag();
    switch (step.phase) {
    case DragPhase::began:
        if (savePrimitive(c, id))
            drag.beginTranslate(id);
        break;
    case DragPhase::changed:
        drag.applyTranslateWorldDelta(worldDelta(c, step.deltaViewport));
        break;
    case DragPhase::ended: {
        std::optional<DiagramPrimitive> saved;
        if (!takeSavedPrimitive(c, id, &saved)) {
            drag.cancelTranslate();
            return;
        }
        s.commitDiagramPrimitiveMove();
        s.commitDiagramPrimitiveEdit(*saved, QStringLiteral("Move Diagram"));
        break;
    }
    case DragPhase::cancelled:
        takeSavedPrimitive(c, id);
        drag.cancelTranslate();
        break;
    }
}

void applyPrimitiveEndpointDrag(CanvasCoordinator& c, const DragTarget::DiagramPrimitiveEndpoint& target,
                                const DragStep& step) {
    CanvasState& s = c.canvasState;
    DiagramPrimitiveDragPresentationState& drag = s.primitiveDrag();
    const DiagramPrimitiveEndpointRole role =
        target.isStart ? DiagramPrimitiveEndpointRole::start : DiagramPrimitiveEndpointRole::end;
    switch (step.phase) {
    case DragPhase::began: {
        std::optional<DiagramPrimitive> primitive;
        if (savePrimitive(c, target.id, &primitive))
            drag.beginEndpointDrag(*primitive);
        break;
    }
    case DragPhase::changed: {
        const Point w = worldPoint(c, step.locationViewport);
        std::optional<NoteNode> node;
        if (const NoteNode* near = CanvasHitTester::node(w, s.content().nodes(), lineEndNodeProximity))
            node = *near;
        drag.updateEndpointDrag(target.id, role, node, w);
        break;
    }
    case DragPhase::ended: {
        std::optional<DiagramPrimitive> saved;
        if (!takeSavedPrimitive(c, target.id, &saved)) {
            drag.cancelEndpointDrag();
            return;
        }
        const std::optional<QUuid> dropNodeID = drag.endpointDropNodeID();
        if (const auto node = dropNodeID ? s.content().node(*dropNodeID) : std::nullopt) {
            drag.cancelEndpointDrag();
            s.attachLine(target.id,
                         target.isStart ? LineLinkConversion::LineEnd::start
                                        : LineLinkConversion::LineEnd::end,
                         *node, std::nullopt, true);
            return;
        }
        s.commitDiagramPrimitiveEndpointDrag();
        s.commitDiagramPrimitiveEdit(*saved, QStringLiteral("Move Line Endpoint"));
        break;
    }
    case DragPhase::cancelled:
        takeSavedPrimitive(c, target.id);
        drag.cancelEndpointDrag();
        break;
    }
}

void applyPrimitiveResize(CanvasCoordinator& c, const CanvasInputResizeTarget::DiagramPrimitive& target,
                          const DragStep& step) {
    CanvasState& s = c.canvasState;
    DiagramPrimitiveDragPresentationState& drag = s.primitiveDrag();
    switch (step.phase) {
    case DragPhase::began: {
        std::optional<DiagramPrimitive> primitive;
        if (savePrimitive(c, target.id, &primitive))
            drag.beginResize(*primitive);
        break;
    }
    case DragPhase::changed:
        drag.applyResizeWorldDelta(target.handle, worldDelta(c, step.deltaViewport), primitiveMinimumSize);
        break;
    case DragPhase::ended: {
        std::optional<DiagramPrimitive> saved;
        if (!takeSavedPrimitive(c, target.id, &saved)) {
            drag.cancelResize();
            return;
        }
        s.commitDiagramPrimitiveResize();
        s.commitDiagramPrimitiveEdit(*saved, QStringLiteral("Resize Diagram"));
        break;
    }
    case DragPhase::cancelled:
        takeSavedPrimitive(c, target.id);
        drag.cancelResize();
        break;
    }
}

void applyAnnotationAnchorDrag(CanvasCoordinator& c, const QUuid& anchorID, const DragStep& step) {
    switch (step.phase) {
    case DragPhase::began:
        c.canvasState.commitExcerptEdit();
        c.isHandlerOwnedInkTransaction = true;
        c.annotationAnchorDragHandler.beginDrag(anchorID);
        break;
    case DragPhase::changed:
        c.annotationAnchorDragHandler.drag(worldDelta(c, step.deltaViewport));
        break;
    case DragPhase::ended:
        c.annotationAnchorDragHandler.endDrag();
        c.isHandlerOwnedInkTransaction = false;
        break;
    case DragPhase::cancelled:
        c.annotationAnchorDragHandler.cancelDrag();
        c.isHandlerOwnedInkTransaction = false;
        break;
    }
}

namespace {

// Drops the mark's drag: the saved copy, the ink drag of an ink mark and the translation.
void cancelMarkDrag(CanvasCoordinator& c, const QUuid& markID) {
    const auto saved = c.markOriginals.find(markID);
    std::optional<Mark> original;
    if (saved != c.markOriginals.end()) {
        original = saved->second;
        c.markOriginals.erase(saved);
    }
    if (original && original->kind == MarkKind::strokes) {
        c.selectedInkDragHandler.cancelDrag();
        c.isHandlerOwnedInkTransaction = false;
    }
    c.canvasState.markDrag().cancelTranslate();
}

// The mark is no longer the one being presented, is gone or changed kind.
bool markDragIsStale(const CanvasCoordinator& c, const QUuid& markID, const Mark& saved) {
    const CanvasState& s = c.canvasState;
    if (s.markDrag().translatingID() != markID)
        return true;
    const auto live = s.content().mark(markID);
    return !live || live->kind != saved.kind;
}

} // namespace

void applyMarkDrag(CanvasCoordinator& c, const QUuid& markID, const DragStep& step) {
    CanvasState& s = c.canvasState;
    switch (step.phase) {
    case DragPhase::began: {
        const auto mark = s.content().mark(markID);
        if (!mark)
            return;
        c.markOriginals.insert_or_assign(markID, *mark);
        s.markDrag().beginTranslate(*mark, s.markStore().markBounds(markID));
        if (mark->kind == MarkKind::strokes) {
            const QStringList strokeIDs = s.content().strokeIDsForMark(markID);
            InkSelectionHandler(s).applySelection(QSet<QString>(strokeIDs.begin(), strokeIDs.end()), {}, {},
                                                  {});
            c.isHandlerOwnedInkTransaction = true;
            c.selectedInkDragHandler.beginDrag();
        }
        break;
    }
    case DragPhase::changed: {
        const auto saved = c.markOriginals.find(markID);
        if (saved == c.markOriginals.end())
            return;
        if (markDragIsStale(c, markID, saved->second)) {
            cancelMarkDrag(c, markID);
            return;
        }
        const Point delta = worldDelta(c, step.deltaViewport);
        if (saved->second.kind == MarkKind::strokes)
            c.selectedInkDragHandler.moveDrag(delta);
        s.markDrag().applyTranslateWorldDelta(delta);
        break;
    }
    case DragPhase::ended: {
        const auto found = c.markOriginals.find(markID);
        if (found == c.markOriginals.end())
            return;
        const Mark saved = found->second;
        if (markDragIsStale(c, markID, saved)) {
            cancelMarkDrag(c, markID);
            return;
        }
        c.markOriginals.erase(found);
        const Point drop = worldPoint(c, step.locationViewport);
        if (saved.kind == MarkKind::strokes) {
            c.selectedInkDragHandler.settle(s.markDrag().worldOffset());
            s.markDrag().cancelTranslate();
            // Not awaited: the handler settles the ink and registers the step.
            auto task = c.finishInkMarkDrag(drop);
            (void)task;
            return;
        }
        const auto node = s.content().nodeAtPoint(drop);
        if (!node) {
            s.commitMarkTranslate();
            return;
        }
        const auto live = s.content().mark(markID);
        const Mark shown = s.markDrag().markForDisplay(*live);
        s.markDrag().cancelTranslate();
        s.addMarkToNote(shown, *node);
        break;
    }
    case DragPhase::cancelled:
        cancelMarkDrag(c, markID);
        break;
    }
}

void applyWritingResize(CanvasCoordinator& c, const CanvasInputResizeTarget::Writing& target,
                        const DragStep& step) {
    CanvasState& s = c.canvasState;
    switch (step.phase) {
    case DragPhase::began: {
        s.commitMarkEdit();
        const auto item = s.writingPresentation().item(target.id);
        if (!item || !item->mark)
            return;
        s.writingResize().beginResize(*item->mark, target.handle);
        break;
    }
    case DragPhase::changed:
        s.writingResize().applyWorldDelta(worldDelta(c, step.deltaViewport));
        break;
    case DragPhase::ended:
        s.commitWritingResize();
        break;
    case DragPhase::cancelled:
        s.writingResize().cancelResize();
        break;
    }
}

} // namespace vorn::coordinator_drags
