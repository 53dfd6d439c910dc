// The undo step of an ink change. Erasing or moving strokes can change the
// marks and excerpts built on them, so one step restores the strokes, the
// touched marks and the touched excerpts together, strokes first so that
// marks and excerpts come back over the strokes they reference.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <algorithm>

namespace vorn {

namespace {

// The stroke ids whose membership entry is the mark.
QSet<QString> membersOf(const std::map<QString, QUuid>& membership, const QUuid& markID) {
    QSet<QString> members;
    for (const auto& [strokeID, owner] : membership) {
        if (owner == markID)
            members.insert(strokeID);
    }
    return members;
}

} // namespace

void CanvasCoordinator::registerInkEditUndo(const std::optional<InkUndoIntent>& intent,
                                            const CanvasMarks& marksBefore,
                                            const std::vector<Excerpt>& anchorsBefore) {
    if (!intent)
        return;

    const std::vector<Excerpt>& anchorsNow = canvasState.content().annotationAnchorList();
    QSet<QUuid> changedExcerptIDs;
    for (const Excerpt& before : anchorsBefore) {
        if (std::ranges::find(anchorsNow, before) == anchorsNow.end())
            changedExcerptIDs.insert(before.id);
    }
    std::vector<Excerpt> excerptsBefore;
    for (const Excerpt& e : anchorsBefore) {
        if (changedExcerptIDs.contains(e.id))
            excerptsBefore.push_back(e);
    }
    std::vector<Excerpt> excerptsAfter;
    for (const Excerpt& e : anchorsNow) {
        if (changedExcerptIDs.contains(e.id))
            excerptsAfter.push_back(e);
    }

    const CanvasMarks marksNow = canvasState.content().canvasMarks();
    QSet<QUuid> changedMarkIDs;
    for (const Mark& before : marksBefore.marks) {
        const bool unchanged = std::ranges::find(marksNow.marks, before) != marksNow.marks.end();
        if (!unchanged ||
            membersOf(marksBefore.membership, before.id) != membersOf(marksNow.membership, before.id))
            changedMarkIDs.insert(before.id);
    }

    const bool isEdit = intent->action != InkUndoAction::drawStroke;
    const std::optional<QString> drawnStrokeID = firstAddedStrokeID(isEdit, intent->redoMutations);

    const InkEditState undoState{intent->undoMutations, changedMarkIDs,
                                 marksRestricted(marksBefore, changedMarkIDs), std::move(excerptsBefore)};
    const InkEditState redoState{intent->redoMutations, changedMarkIDs,
                                 marksRestricted(marksNow, changedMarkIDs), std::move(excerptsAfter)};
    const QPointer<CanvasState> weakState(&canvasState);
    const WeakRef weakSelf = weakRef();

    VornUndoAction action;
    action.name = isEdit ? QStringLiteral("Edit Ink") : QStringLiteral("Draw Stroke");
    action.tag = drawnStrokeID;
    action.undoClosure = [weakState, weakSelf, undoState] {
        applyInkEditState(weakState, weakSelf, undoState);
    };
    action.redoClosure = [weakState, weakSelf, redoState] {
        applyInkEditState(weakState, weakSelf, redoState);
    };
    canvasState.vornUndoManager().push(std::move(action));
}

CanvasMarks CanvasCoordinator::marksRestricted(const CanvasMarks& marks, const QSet<QUuid>& markIDs) {
    CanvasMarks kept;
    for (const Mark& mark : marks.marks) {
        if (markIDs.contains(mark.id))
            kept.marks.push_back(mark);
    }
    for (const auto& [strokeID, markID] : marks.membership) {
        if (markIDs.contains(markID))
            kept.membership.emplace(strokeID, markID);
    }
    for (const auto& [markID, interpretation] : marks.interpretations) {
        if (markIDs.contains(markID))
            kept.interpretations.emplace(markID, interpretation);
    }
    return kept;
}

std::optional<QString> CanvasCoordinator::firstAddedStrokeID(bool isEdit,
                                                             const std::vector<InkMutation>& mutations) {
    if (isEdit)
        return std::nullopt;
    for (const InkMutation& mutation : mutations) {
        if (const InkMutation::Upsert* upsert = mutation.asUpsert())
            return upsert->stroke->id;
    }
    return std::nullopt;
}

void CanvasCoordinator::applyInkEditState(const QPointer<CanvasState>& canvasState,
                                          const WeakRef& coordinator, const InkEditState& state) {
    if (!canvasState)
        return;
    canvasState->metalRuntime().applyInkMutations(state.mutations);
    // The synced document must follow the ink even when the canvas view (and
    // with it the coordinator) has gone while the canvas stays open.
    if (const CanvasCoordinator* self = coordinator.get())
        self->emitInkMutations(state.mutations);
    else
        emitInkCRDTOperations(state.mutations, *canvasState);
    for (const QUuid& markID : state.changedMarkIDs)
        canvasState->removeMark(markID);
    canvasState->markStore().upsertMarks(state.marks.marks, state.marks.membership,
                                         state.marks.interpretations);
    for (const Excerpt& excerpt : state.excerpts)
        canvasState->updateExcerpt(excerpt);
}

std::optional<Rect> CanvasCoordinator::pointBounds(const std::vector<StrokeGeometry::Sample>& samples) {
    if (samples.empty())
        return std::nullopt;
    double minX = samples.front().point.x, maxX = minX;
    double minY = samples.front().point.y, maxY = minY;
    for (const StrokeGeometry::Sample& sample : samples) {
        minX = std::min(minX, sample.point.x);
        maxX = std::max(maxX, sample.point.x);
        minY = std::min(minY, sample.point.y);
        maxY = std::max(maxY, sample.point.y);
    }
    return Rect{Point{minX, minY}, Size{maxX - minX, maxY - minY}};
}

} // namespace vorn
