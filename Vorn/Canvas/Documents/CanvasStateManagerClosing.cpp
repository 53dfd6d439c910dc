// Leaving a canvas: the writing in progress is finished, the document is
// written one last time (only inside the canvas storage), the viewport is
// saved, the running CRDT flush is awaited, the pending operations are
// committed and the document store reaches the disk. On a failure the mark
// or excerpt editor that was open is reopened when the Vault and the canvas
// did not change meanwhile.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/Documents/CanvasWritingSettlement.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/VaultError.h"

namespace vorn {

void CanvasStateManager::restoreWritingEdits(CanvasState& canvasState, const std::optional<QUrl>& vaultRoot,
                                             const std::optional<QUrl>& canvasPath,
                                             const std::optional<QUuid>& markID,
                                             const std::optional<QUuid>& excerptID) {
    if (canvasState.vaultRoot == vaultRoot && canvasState.currentCanvasPath() == canvasPath)
        resumeWritingEdits(canvasState, markID, excerptID);
}

QCoro::Task<std::expected<void, CanvasDocumentError>> CanvasStateManager::flushCurrentCanvas(CanvasState& s) {
    QPointer<CanvasState> state(&s);
    const auto vaultRoot = s.vaultRoot;
    const auto canvasPath = s.currentCanvasPath();
    const auto markID = s.editSession().editingMarkID();
    const auto excerptID = s.editSession().editingExcerptID();
    const auto fail = [&](CanvasDocumentError error) -> std::expected<void, CanvasDocumentError> {
        if (state)
            restoreWritingEdits(*state, vaultRoot, canvasPath, markID, excerptID);
        return std::unexpected(std::move(error));
    };

    auto finished = co_await finishPendingWriting(s);
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    if (!finished)
        co_return fail(CanvasDocumentError::other(finished.error()));

    saveTask_.stop();
    crdtFlushDebounceTask_.stop();
    const std::optional<QUrl> flushPath = crdtFlushEmitPath_ ? crdtFlushEmitPath_ : s.currentCanvasPath();
    if (!vaultManager_.isInitialized())
        co_return std::expected<void, CanvasDocumentError>{};

    if (s.currentCanvasPath() && vaultManager_.sidecar() && canvasStorageRoot()) {
        if (isReadOnlyCanvas(s.currentCanvasPath())) {
            Log::print("⚠️ CanvasStateManager: Canvas is read-only, not saved on flush");
        } else if (isInsideCanvasStorage(s.currentCanvasPath())) {
            auto saving = vaultManager_.saveCanvas(
                {s.content().nodes(), s.content().links(), s.content().diagramPrimitives(),
                 s.content().annotationAnchorList(), s.content().canvasMarks(),
                 s.metalRuntime().inkStore().inkStrokes(), std::nullopt, *s.currentCanvasPath()});
            const auto saved = co_await saving;
            if (!state)
                co_return std::unexpected(CanvasDocumentError::cancelled());
            if (!saved)
                co_return fail(CanvasDocumentError::vault(saved.error()));
            saveCurrentViewport(s);
        } else {
            reportUnsavableCanvas(*s.currentCanvasPath());
        }
    }

    if (auto running = crdtFlushTask_)
        co_await running->wait();
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    if (!s.operations().pendingCRDTOperations().empty()) {
        auto committed = co_await crdtCoordinator_.commitCanvasOperations(s, flushPath, vaultManager_, false);
        if (!state)
            co_return std::unexpected(CanvasDocumentError::cancelled());
        if (!committed)
            co_return fail(CanvasDocumentError::other(committed.error()));
    }
    crdtFlushEmitPath_ = std::nullopt;
    if (crdtCoordinator_.hasDocumentStore() || crdtCoordinator_.store()) {
        co_await crdtCoordinator_.flushDiskWrites();
        if (!state)
            co_return std::unexpected(CanvasDocumentError::cancelled());
    }
    // The canvas document is saved whatever became of the notes; a note
    // whose text could not be written keeps the canvas from being left, so
    // that its text stays in the open canvas. A note whose last write failed
    // is written once more first.
    s.noteWrites().retryFailedNoteWrites();
    const auto notesWritten = co_await s.noteWrites().awaitPendingNoteWrites(std::nullopt);
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    if (!notesWritten)
        co_return fail(CanvasDocumentError::other(notesWritten.error().errorDescription()));
    (void)s.installPendingLoadedCanvasSnapshot();
    co_return std::expected<void, CanvasDocumentError>{};
}

QCoro::Task<bool> CanvasStateManager::closeCanvas(CanvasState& s) {
    QPointer<CanvasState> state(&s);
    if (TutorialNavigationGuard* guard = s.canvasTabs().tutorialNavigationGuard()) {
        const bool allowed = co_await guard->allowsNavigation(std::nullopt);
        if (!allowed || !state)
            co_return false;
    }
    auto flushed = co_await flushCurrentCanvas(s);
    if (!state)
        co_return false;
    if (!flushed) {
        toasts_.show(ToastData{QUuid::createUuid(),
                               "Couldn't close canvas. " + flushed.error().localizedDescription(),
                               ToastStyle::warning,
                               3.0,
                               std::nullopt,
                               {}});
        co_return false;
    }
    s.setIsCanvasClosed(true);
    resetCanvasState(s, std::nullopt);
    setCurrentCanvasName(QString());
    co_return true;
}

} // namespace vorn
