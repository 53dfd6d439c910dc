// Typed text of marks and excerpts: opening an edit with its draft, and
// committing it as one undo step; text marks made on the spot (also at the
// open end of a dangling link); mark upkeep after ink changes; the link
// message toast.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"
#include "VornCore/Base/Log.h"

#include <algorithm>

namespace vorn {

namespace {

const QString createTextName = QStringLiteral("Create Text");
const QString editTextName = QStringLiteral("Edit Text");
const QString editExcerptName = QStringLiteral("Edit Excerpt");

VornUndoAction writingStep(const QString& name, std::optional<QString> tag, std::function<void()> undo,
                           std::function<void()> redo) {
    VornUndoAction action;
    action.name = name;
    action.tag = std::move(tag);
    action.undoClosure = std::move(undo);
    action.redoClosure = std::move(redo);
    return action;
}

} // namespace

void CanvasState::beginMarkEdit(const QUuid& markID) {
    const std::optional<Mark> found = content_->mark(markID);
    if (!found || found->kind != MarkKind::text || editSession_->editingMarkID() == markID)
        return;
    commitMarkEdit();
    commitExcerptEdit();
    editSession_->setMarkEditOriginal(*found);
    WritingDraft draft;
    draft.kind = WritingDraftKind::mark;
    draft.targetID = markID;
    draft.canvasPath = currentCanvasPath_;
    draft.text = found->text.value_or(QString());
    editSession_->markTextDraft = draft;
    editSession_->setEditingMarkID(markID);
    selectMark(markID);
}

void CanvasState::commitMarkEdit() {
    if (!editSession_->editingMarkID())
        return;
    const QUuid id = *editSession_->editingMarkID();
    const std::optional<Mark> original = editSession_->markEditOriginal();
    const std::optional<Mark> current = content_->mark(id);
    const QString text = editSession_->markTextDraft ? editSession_->markTextDraft->text
                         : current                   ? current->text.value_or(QString())
                                                     : QString();
    editSession_->setEditingMarkID(std::nullopt);
    editSession_->setMarkEditOriginal(std::nullopt);
    editSession_->markTextDraft.reset();

    const QString originalText = original ? original->text.value_or(QString()) : QString();
    const QPointer<CanvasState> weak(this);
    const QString tag = id.toString(QUuid::WithoutBraces);
    const bool startedEmpty = originalText.trimmed().isEmpty();
    // A mark made for this edit has its "Create Text" step on top: the commit
    // replaces it, so that the new text is one step.
    const bool createdForEdit = startedEmpty && vornUndoManager_->undoActionName() == createTextName &&
                                vornUndoManager_->undoActionTag() == tag;
    if (current && text.trimmed().isEmpty()) {
        removeMark(id);
        if (createdForEdit) {
            vornUndoManager_->discardLatestUndoAction(createTextName, tag);
        } else if (original && !startedEmpty) {
            const Mark before = *current;
            vornUndoManager_->push(writingStep(
                editTextName, tag,
                [weak, before] {
                    if (weak)
                        weak->markStore().upsertMark(before);
                },
                [weak, id] {
                    if (weak)
                        weak->removeMark(id);
                }));
        }
    } else if (current && text != originalText) {
        Mark updated = *current;
        updated.text = text;
        updated.textRuns.reset();
        updateMark(updated);
        const Mark after = content_->mark(id).value_or(updated);
        if (createdForEdit) {
            vornUndoManager_->discardLatestUndoAction(createTextName, tag);
            vornUndoManager_->push(writingStep(
                createTextName, tag,
                [weak, id] {
                    if (weak)
                        weak->removeMark(id);
                },
                [weak, after] {
                    if (weak)
                        weak->markStore().upsertMark(after);
                }));
        } else {
            const Mark before = original.value_or(*current);
            vornUndoManager_->push(writingStep(
                startedEmpty ? createTextName : editTextName, tag,
                [weak, before] {
                    if (weak)
                        weak->markStore().upsertMark(before);
                },
                [weak, after] {
                    if (weak)
                        weak->markStore().upsertMark(after);
                }));
        }
    }
    if (onMarkTextEditFinished)
        onMarkTextEditFinished();
}

void CanvasState::beginExcerptEdit(const QUuid& excerptID) {
    const auto found = std::ranges::find(content_->annotationAnchorList(), excerptID, &Excerpt::id);
    if (found == content_->annotationAnchorList().end() || editSession_->editingExcerptID() == excerptID)
        return;
    const Excerpt excerpt = *found;
    commitMarkEdit();
    commitExcerptEdit();
    selection_->setSelectedMarkID(std::nullopt);
    selection_->setSelectedExcerptID(excerptID);
    editSession_->excerptEditOriginal = excerpt.ocrText;
    WritingDraft draft;
    draft.kind = WritingDraftKind::excerpt;
    draft.targetID = excerptID;
    draft.canvasPath = currentCanvasPath_;
    draft.noteID = excerpt.noteID;
    draft.text = excerpt.ocrText;
    editSession_->excerptTextDraft = draft;
    editSession_->setEditingExcerptID(excerptID);
}

void CanvasState::commitExcerptEdit() {
    if (!editSession_->editingExcerptID())
        return;
    const QUuid id = *editSession_->editingExcerptID();
    const std::optional<QString> original = editSession_->excerptEditOriginal;
    const std::optional<QString> text = editSession_->excerptTextDraft
                                            ? std::optional<QString>(editSession_->excerptTextDraft->text)
                                            : std::nullopt;
    editSession_->setEditingExcerptID(std::nullopt);
    editSession_->excerptEditOriginal.reset();
    editSession_->excerptTextDraft.reset();

    const auto found = std::ranges::find(content_->annotationAnchorList(), id, &Excerpt::id);
    if (found == content_->annotationAnchorList().end() || !text ||
        *text == original.value_or(found->ocrText))
        return;
    const Excerpt before = *found;
    Excerpt after = before;
    after.ocrText = *text;
    // The text stands in the note as the excerpt's annotation block.
    updateExcerpt(after);
    ExcerptFlowHandler::writeAnnotationBlock(*this, after, after.ocrText);
    const QPointer<CanvasState> weak(this);
    vornUndoManager_->push(writingStep(
        editExcerptName, id.toString(QUuid::WithoutBraces),
        [weak, before] {
            if (!weak)
                return;
            weak->updateExcerpt(before);
            ExcerptFlowHandler::writeAnnotationBlock(*weak, before, before.ocrText);
        },
        [weak, after] {
            if (!weak)
                return;
            weak->updateExcerpt(after);
            ExcerptFlowHandler::writeAnnotationBlock(*weak, after, after.ocrText);
        }));
}

Mark CanvasState::createTextMark(Point worldLocation) {
    const Mark created = Mark::typedText(QString(), worldLocation);
    markStore_->addMark(created);
    selectMark(created.id);
    const QPointer<CanvasState> weak(this);
    const QUuid id = created.id;
    vornUndoManager_->push(writingStep(
        createTextName, id.toString(QUuid::WithoutBraces),
        [weak, id] {
            if (weak)
                weak->removeMark(id);
        },
        [weak, created] {
            if (weak)
                weak->markStore().upsertMark(created);
        }));
    return created;
}

std::optional<Mark> CanvasState::createTextMarkAtLink(const QUuid& linkID) {
    const auto found = std::ranges::find(content_->links(), linkID, &Link::id);
    if (found == content_->links().end() || found->type != LinkType::dangling || !found->targetPosition)
        return std::nullopt;
    const Link before = *found;
    const std::optional<NoteNode> source = content_->node(before.sourceNodeID);
    if (!source || source->kind != CanvasNodeKind::note)
        return std::nullopt;
    commitMarkEdit();
    const Mark created = Mark::typedText(QString(), *before.targetPosition);
    markStore_->addMark(created);
    if (!connectMark(created.id, before.sourceNodeID, before, false)) {
        removeMark(created.id);
        return std::nullopt;
    }
    const auto now = std::ranges::find(content_->links(), linkID, &Link::id);
    const std::optional<Link> after =
        now != content_->links().end() ? std::optional<Link>(*now) : std::nullopt;
    selectMark(created.id);
    const QPointer<CanvasState> weak(this);
    const QUuid id = created.id;
    vornUndoManager_->push(writingStep(
        createTextName, id.toString(QUuid::WithoutBraces),
        [weak, id, before] {
            if (!weak)
                return;
            if (!weak->updateLink(before))
                weak->upsertLink(before);
            weak->removeMark(id);
        },
        [weak, created, after] {
            if (!weak)
                return;
            weak->markStore().upsertMark(created);
            if (after && !weak->updateLink(*after))
                weak->upsertLink(*after);
        }));
    return created;
}

void CanvasState::pruneMarkMembership() {
    QSet<QString> strokeIDs;
    for (const SharedInkStroke& stroke : metalRuntime().inkStore().strokes())
        strokeIDs.insert(stroke->id);
    std::vector<QString> gone;
    for (const auto& [strokeID, markID] : content_->markMembership()) {
        if (!strokeIDs.contains(strokeID))
            gone.push_back(strokeID);
    }
    if (!gone.empty()) {
        auto membership = content_->markMembership();
        for (const QString& strokeID : gone)
            membership.erase(strokeID);
        content_->setMarkMembership(std::move(membership));
        for (const QString& strokeID : gone)
            emitCRDTOperation(CanvasCRDTOperation::markMembershipClear(strokeID));
    }
    QSet<QUuid> owners;
    for (const auto& [strokeID, markID] : content_->markMembership())
        owners.insert(markID);
    std::vector<QUuid> empty;
    for (const Mark& mark : content_->marks()) {
        if (mark.kind == MarkKind::strokes && !mark.pendingDrop && !owners.contains(mark.id))
            empty.push_back(mark.id);
    }
    for (const QUuid& id : empty)
        removeMark(id);
}

} // namespace vorn
