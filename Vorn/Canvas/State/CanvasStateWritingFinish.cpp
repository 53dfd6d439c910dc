// Finishing the typed writing before held-back canvas actions run, and the
// deletion of a mark with its links and ink as one undo step.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultError.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

QCoro::Task<std::expected<void, QString>> CanvasState::finishPendingWriting() {
    const QPointer<CanvasState> self(this);
    commitMarkEdit();
    commitExcerptEdit();
    if (onAdditionalWritingWrites) {
        // A copy: the owner may replace it while it runs.
        const auto writes = onAdditionalWritingWrites;
        co_await writes();
        if (!self)
            co_return std::unexpected(
                QStringLiteral("The canvas was closed while its writing was finished."));
    }
    const auto written = co_await noteWrites_->awaitPendingNoteWrites(std::nullopt);
    if (!self)
        co_return std::unexpected(QStringLiteral("The canvas was closed while its writing was finished."));
    if (!written)
        co_return std::unexpected(written.error().errorDescription());
    co_return std::expected<void, QString>{};
}

bool CanvasState::draftBelongsToCurrentCanvas(const WritingDraft& draft) const {
    if (!draft.canvasPath || !currentCanvasPath_)
        return !draft.canvasPath && !currentCanvasPath_;
    return PathUtils::standardizedPath(*draft.canvasPath) == PathUtils::standardizedPath(*currentCanvasPath_);
}

void CanvasState::deleteMark(const QUuid& markID, bool deleteInk, bool registerUndo) {
    const std::optional<Mark> removed = content_->mark(markID);
    if (!removed)
        return;

    std::map<QString, QUuid> membership;
    for (const auto& [strokeID, owner] : content_->markMembership())
        if (owner == markID)
            membership.emplace(strokeID, owner);
    std::map<QUuid, MarkInterpretation> interpretations;
    if (const auto it = content_->markInterpretations().find(markID);
        it != content_->markInterpretations().end())
        interpretations.emplace(it->first, it->second);
    std::vector<Link> links;
    for (const Link& link : content_->links())
        if (link.targetMarkID == markID)
            links.push_back(link);

    // The strokes with their places in the store, for the way back.
    std::vector<InkMutation> inkBack;
    std::vector<InkMutation> inkGone;
    if (deleteInk) {
        const InkStrokeList& strokes = metalRuntime().inkStore().strokes();
        for (int index = 0; index < static_cast<int>(strokes.size()); ++index) {
            if (!membership.contains(strokes[index].id()))
                continue;
            inkBack.push_back(InkMutation::upsert(strokes[index], index));
            inkGone.push_back(InkMutation::deletion(strokes[index].id()));
        }
    }

    for (const Link& link : links)
        deleteLink(link.id, false);
    removeMark(markID);
    if (!inkGone.empty()) {
        metalRuntime().applyInkMutations(inkGone);
        emitInkCRDTOperations(inkGone, *this);
    }
    if (!registerUndo)
        return;

    const QPointer<CanvasState> self(this);
    const Mark mark = *removed;
    vornUndoManager().push(VornUndoAction{
        .name = deleteInk ? QStringLiteral("Delete Ink") : QStringLiteral("Delete Mark"),
        .tag = std::nullopt,
        .canPerformRedo = [] { return true; },
        .undoClosure =
            [self, mark, membership, interpretations, links, inkBack] {
                if (!self)
                    return;
                if (!inkBack.empty()) {
                    self->metalRuntime().applyInkMutations(inkBack);
                    emitInkCRDTOperations(inkBack, *self);
                }
                self->markStore().upsertMarks({mark}, membership, interpretations);
                for (const Link& link : links)
                    self->upsertLink(link);
            },
        .redoClosure =
            [self, markID, deleteInk] {
                if (self)
                    self->deleteMark(markID, deleteInk, false);
            },
    });
}

} // namespace vorn
