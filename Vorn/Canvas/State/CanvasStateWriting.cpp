// What the canvas core needs of marks, excerpts and their text edits: ending
// edits of items that leave (drafts kept for recovery), pruning references
// to them, the marks value, and the hand-off of excerpt refreshes and note
// writes to the excerpt service.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <algorithm>

namespace vorn {

namespace {

template <typename T>
bool holds(const std::vector<T>& list, const QUuid& id) {
    return std::ranges::find(list, id, &T::id) != list.end();
}

} // namespace

bool CanvasState::writingEditsBelong(const LoadedCanvasSnapshot& snapshot) const {
    const std::optional<WritingDraft>& draft =
        editSession_->markTextDraft ? editSession_->markTextDraft : editSession_->excerptTextDraft;
    if (draft) {
        if (draft->canvasID && snapshot.canvasID)
            return *draft->canvasID == *snapshot.canvasID;
        return draft->canvasPath &&
               PathUtils::standardizedPath(*draft->canvasPath) == PathUtils::standardizedPath(snapshot.path);
    }
    return currentCanvasPath_ &&
           PathUtils::standardizedPath(*currentCanvasPath_) == PathUtils::standardizedPath(snapshot.path);
}

void CanvasState::endWritingEditsForCanvasSwitch() {
    const bool markEditWasOpen = editSession_->editingMarkID().has_value();
    if (editSession_->markTextDraft &&
        (!editSession_->markEditOriginal() ||
         editSession_->markEditOriginal()->text.value_or(QString()) != editSession_->markTextDraft->text))
        writingRecovery_->save(*editSession_->markTextDraft);
    if (editSession_->excerptTextDraft &&
        editSession_->excerptEditOriginal.value_or(QString()) != editSession_->excerptTextDraft->text)
        writingRecovery_->save(*editSession_->excerptTextDraft);
    editSession_->setEditingMarkID(std::nullopt);
    editSession_->setMarkEditOriginal(std::nullopt);
    editSession_->markTextDraft.reset();
    editSession_->setEditingExcerptID(std::nullopt);
    editSession_->excerptEditOriginal.reset();
    editSession_->excerptTextDraft.reset();
    if (markEditWasOpen && onMarkTextEditFinished)
        onMarkTextEditFinished();
}

void CanvasState::endExcerptEditIfRemoved(const std::vector<Excerpt>& keeping) {
    if (!editSession_->editingExcerptID() || holds(keeping, *editSession_->editingExcerptID()))
        return;
    if (editSession_->excerptTextDraft &&
        editSession_->excerptEditOriginal.value_or(QString()) != editSession_->excerptTextDraft->text)
        writingRecovery_->save(*editSession_->excerptTextDraft);
    editSession_->setEditingExcerptID(std::nullopt);
    editSession_->excerptEditOriginal.reset();
    editSession_->excerptTextDraft.reset();
}

void CanvasState::endMarkEditIfRemoved(const std::vector<Mark>& keeping) {
    if (!editSession_->editingMarkID() || holds(keeping, *editSession_->editingMarkID()))
        return;
    if (editSession_->markTextDraft &&
        (!editSession_->markEditOriginal() ||
         editSession_->markEditOriginal()->text.value_or(QString()) != editSession_->markTextDraft->text))
        writingRecovery_->save(*editSession_->markTextDraft);
    editSession_->setEditingMarkID(std::nullopt);
    editSession_->setMarkEditOriginal(std::nullopt);
    editSession_->markTextDraft.reset();
    if (onMarkTextEditFinished)
        onMarkTextEditFinished();
}

void CanvasState::reconcileRemovedExcerpts(const std::vector<Excerpt>& newAnchors) {
    QSet<QUuid> kept;
    for (const Excerpt& excerpt : newAnchors)
        kept.insert(excerpt.id);
    QSet<QUuid> removed;
    QSet<QString> removedStrokes;
    for (const Excerpt& excerpt : content_->annotationAnchorList()) {
        if (kept.contains(excerpt.id))
            continue;
        removed.insert(excerpt.id);
        removedStrokes.unite(excerpt.strokeIDs);
    }
    if (removed.isEmpty())
        return;
    if (const auto id = markDrag_->translatingExcerptID(); id && removed.contains(*id))
        markDrag_->cancelTranslate();
    if (const auto id = writingResize_->resizingID(); id && removed.contains(*id))
        writingResize_->cancelResize();
    if (selection_->selectedExcerptID() && removed.contains(*selection_->selectedExcerptID()))
        selection_->setSelectedExcerptID(std::nullopt);
    releaseRemovedWriting(removed, removedStrokes);
}

void CanvasState::reconcileRemovedMarks(const std::vector<Mark>& newMarks) {
    std::map<QUuid, MarkKind> kinds;
    for (const Mark& mark : newMarks)
        kinds.emplace(mark.id, mark.kind);
    // A mark that turns from ink into text, or back, leaves as a deletion does.
    QSet<QUuid> removed;
    for (const Mark& existing : content_->marks()) {
        const auto found = kinds.find(existing.id);
        if (found == kinds.end() || found->second != existing.kind)
            removed.insert(existing.id);
    }
    if (removed.isEmpty())
        return;
    QSet<QString> removedStrokes;
    for (const auto& [strokeID, markID] : content_->markMembership()) {
        if (removed.contains(markID))
            removedStrokes.insert(strokeID);
    }
    if (const auto id = markDrag_->translatingID(); id && removed.contains(*id))
        markDrag_->cancelTranslate();
    if (const auto id = writingResize_->resizingID(); id && removed.contains(*id))
        writingResize_->cancelResize();
    if (selection_->selectedMarkID() && removed.contains(*selection_->selectedMarkID())) {
        selection_->setSelectedMarkID(std::nullopt);
        requests_->setIsMarkContextMenuOpen(false);
    }
    releaseRemovedWriting(removed, removedStrokes);
}

void CanvasState::releaseRemovedWriting(const QSet<QUuid>& removedIDs, const QSet<QString>& removedStrokes) {
    InkStore& store = metalRuntime_->inkStore();
    if (store.selectedStrokeIDs().intersects(removedStrokes) ||
        store.selectionDragStrokeIDs().intersects(removedStrokes)) {
        // The strokes leave the running selection drag; the view moves only those still dragged.
        store.cancelSelectionDrag(removedStrokes);
        metalRuntime_->ports().setSelectionTranslation(store.selectionDragStrokeIDs(),
                                                       store.selectionDragOffsetWorld());
    }
    if (selection_->modifierGestureState().selectedWritingIDs.intersects(removedIDs) ||
        selection_->modifierGestureState().selectedStrokeIDs.intersects(removedStrokes)) {
        ModifierGestureState state = selection_->modifierGestureState();
        state.selectedWritingIDs.subtract(removedIDs);
        state.selectedStrokeIDs.subtract(removedStrokes);
        selection_->setModifierGestureState(std::move(state));
    }
    if (selection_->modifierGestureState().selectedStrokeIDs.isEmpty() &&
        selection_->modifierGestureState().selectedWritingIDs.isEmpty() &&
        selection_->selectedNodeIDs().isEmpty())
        selection_->setSelectionLassoPath({});
}

void CanvasState::updateMark(const Mark& mark) {
    const auto found = std::ranges::find(content_->marks(), mark.id, &Mark::id);
    if (found == content_->marks().end())
        return;
    std::vector<Mark> updated = content_->marks();
    Mark& stored = updated[std::size_t(found - content_->marks().begin())];
    stored = mark;
    stored.modifiedAt = Date::now();
    const Mark emitted = stored;
    content_->setMarks(std::move(updated));
    emitCRDTOperation(CanvasCRDTOperation::markUpsert(emitted));
}

std::vector<MarkHitTarget> CanvasState::computeMarkHitTargets() const {
    const InkStore& store = metalRuntime_->inkStore();
    const QSet<QString> dragged = store.selectionDragStrokeIDs();
    const Point offset = store.selectionDragOffsetWorld();
    std::map<QUuid, std::pair<Rect, QSet<QString>>> inkBounds;
    // The members by hash: the pass below asks once for every stroke of the canvas.
    QHash<QString, QUuid> membership;
    membership.reserve(static_cast<qsizetype>(content_->markMembership().size()));
    for (const auto& [strokeID, markID] : content_->markMembership())
        membership.insert(strokeID, markID);
    // Held for the pass: during a drag the store builds this list for the call.
    const SharedInkStrokeList base = membership.isEmpty() ? nullptr : store.presentationBaseStrokes();
    static const InkStrokeList noStrokes;
    for (const SharedInkStroke& stroke : base ? *base : noStrokes) {
        const auto member = membership.constFind(stroke.id());
        if (member == membership.cend())
            continue;
        auto& [bounds, ids] = inkBounds.try_emplace(*member, Rect::null(), QSet<QString>{}).first->second;
        ids.insert(stroke.id());
        if (!stroke.hasSamples())
            continue;
        Rect box = stroke.sampleBounds();
        if (dragged.contains(stroke.id()))
            box = box.offsetBy(offset.x, offset.y);
        bounds = bounds.united(box);
    }
    std::vector<MarkHitTarget> targets;
    for (const Mark& m : content_->marks()) {
        MarkHitTarget target{m.id, m.kind, Rect::null(), {}};
        if (const auto found = inkBounds.find(m.id); found != inkBounds.end()) {
            target.boundsWorld = found->second.first;
            target.strokeIDs = found->second.second;
        }
        if (m.kind == MarkKind::text) {
            if (const auto item = writingPresentation_->item(m.id))
                target.boundsWorld = displayedWritingItem(*item).boundsWorld;
        }
        if (!target.boundsWorld.isNull())
            targets.push_back(std::move(target));
    }
    return targets;
}

WritingRenderItem CanvasState::displayedWritingItem(const WritingRenderItem& item) const {
    WritingRenderItem shown = item;
    // Carried by a node drag.
    if (nodeDrag_->isActive() && nodeDrag_->draggingAnchorIDs().contains(item.id)) {
        const Point offset = nodeDrag_->worldOffset();
        shown.boundsWorld = shown.boundsWorld.offsetBy(offset.x, offset.y);
    }
    shown.boundsWorld = markDrag_->boundsForDisplay(shown.boundsWorld, item.id);
    if (shown.mark)
        shown.mark = writingResize_->markForDisplay(*shown.mark);
    shown.boundsWorld = writingResize_->boundsForDisplay(shown.boundsWorld, item.id);
    return shown;
}

void CanvasState::replaceMarks(std::vector<Mark> marks, std::map<QString, QUuid> membership,
                               std::map<QUuid, MarkInterpretation> interpretations) {
    // Reads still running lose their token, so none stores into the new content.
    markStore_->dropMarkRecognitionRequests();
    content_->setMarks(std::move(marks));
    content_->setMarkMembership(std::move(membership));
    content_->setMarkInterpretations(std::move(interpretations));
    content_->setMarkRecognitionStatus({});
    if (selection_->selectedMarkID() && !content_->mark(*selection_->selectedMarkID()))
        selection_->setSelectedMarkID(std::nullopt);
    if (editSession_->editingMarkID() && !content_->mark(*editSession_->editingMarkID())) {
        editSession_->setEditingMarkID(std::nullopt);
        editSession_->setMarkEditOriginal(std::nullopt);
        editSession_->markTextDraft.reset();
    }
    refreshWritingPresentation();
}

void CanvasState::selectMark(const std::optional<QUuid>& markID) {
    const bool changed = selection_->selectedMarkID() != markID;
    selection_->setSelectedMarkID(markID);
    selection_->setSelectedExcerptID(std::nullopt);
    if (changed)
        requests_->setIsMarkContextMenuOpen(false);
}

void CanvasState::reattachExcerpts() {
    excerptService_->reattachExcerpts(*this);
}

void CanvasState::refreshExcerpts(const std::function<bool(const Excerpt&)>& selects,
                                  const QString& noteText) {
    excerptService_->refreshExcerpts(*this, selects, std::optional<QString>(noteText));
}

void CanvasState::refreshExcerpts(const std::function<bool(const Excerpt&)>& selects,
                                  const std::optional<QString>& noteText) {
    excerptService_->refreshExcerpts(*this, selects, noteText);
}

void CanvasState::refreshAllExcerpts() {
    excerptService_->refreshAllExcerpts(*this);
}

} // namespace vorn
