// Removing a mark and putting back the writing a dropped mark stands for:
// they end selections and edits, restore ink and links, beside the mark
// store's own changes. Each change emits its CRDT operation; none registers
// undo.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"

#include <algorithm>

namespace vorn {

void CanvasState::removeMark(const QUuid& markID) {
    if (!content_->mark(markID))
        return;
    auto marks = content_->marks();
    std::erase_if(marks, [&](const Mark& m) { return m.id == markID; });
    content_->setMarks(std::move(marks));
    auto membership = content_->markMembership();
    std::erase_if(membership, [&](const auto& entry) { return entry.second == markID; });
    if (membership.size() != content_->markMembership().size())
        content_->setMarkMembership(std::move(membership));
    if (content_->markInterpretations().contains(markID)) {
        auto interpretations = content_->markInterpretations();
        interpretations.erase(markID);
        content_->setMarkInterpretations(std::move(interpretations));
    }
    markStore_->dropMarkRecognitionRequest(markID);
    if (content_->markRecognitionStatus().contains(markID)) {
        auto status = content_->markRecognitionStatus();
        status.erase(markID);
        content_->setMarkRecognitionStatus(std::move(status));
    }
    emitCRDTOperation(CanvasCRDTOperation::markDelete(markID));
    if (selection_->selectedMarkID() == markID)
        selectMark(std::nullopt);
    if (editSession_->editingMarkID() == markID) {
        editSession_->setEditingMarkID(std::nullopt);
        editSession_->setMarkEditOriginal(std::nullopt);
    }
}

void CanvasState::restorePendingMarkDrop(const QUuid& markID) {
    const auto found = content_->mark(markID);
    if (!found || !found->pendingDrop)
        return;
    const PendingMarkDrop drop = *found->pendingDrop;
    removeMark(markID);
    if (editSession_->writingDrop() && editSession_->writingDrop()->id == markID)
        editSession_->setWritingDrop(std::nullopt);
    std::vector<InkMutation> upserts;
    for (const StrokePayload& payload : drop.sourceInk)
        upserts.push_back(
            InkMutation::upsert(SharedInkStroke(CanvasDocumentInk::inkStroke(payload)), std::nullopt));
    if (!upserts.empty()) {
        metalRuntime().applyInkMutations(upserts);
        emitInkCRDTOperations(upserts, *this);
    }
    markStore_->upsertMarks(drop.sourceMarks.marks, drop.sourceMarks.membership,
                            drop.sourceMarks.interpretations);
    for (const Link& link : drop.originalLinks)
        if (content_->node(link.sourceNodeID))
            addLink(link, false);
}

} // namespace vorn
