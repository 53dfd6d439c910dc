// Putting a canvas document into the window's canvas state: switching to a
// canvas (the current one is left first), the first canvas after a Vault
// opened (selected tab, else last opened, else the first file, else a new
// empty canvas), and the tab strip's binding to the open Vault.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/sync/CanvasNoteCloudSyncService.h"
#include "VornCore/Base/Log.h"

namespace vorn {

void CanvasStateManager::handOver(const LoadedCanvasSnapshot& snapshot, CanvasState& s, bool withTransition) {
    if (withTransition) {
        if (snapshotTransition_)
            snapshotTransition_->begin(snapshot);
        s.setIsInstallingLoadedCanvas(true);
        s.setPendingLoadedCanvasSnapshot(snapshot);
    } else {
        s.installLoadedCanvasSnapshot(snapshot, true);
    }
}

QCoro::Task<std::expected<void, CanvasDocumentError>>
CanvasStateManager::switchCanvas(QUrl url, CanvasState& s, bool withTransition) {
    QPointer<CanvasState> state(&s);
    if (TutorialNavigationGuard* guard = s.canvasTabs().tutorialNavigationGuard()) {
        const bool allowed = co_await guard->allowsNavigation(url);
        if (!allowed || !state)
            co_return std::unexpected(CanvasDocumentError::cancelled());
    }
    auto flushed = co_await flushCurrentCanvas(s);
    if (!flushed)
        co_return std::unexpected(flushed.error());
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    s.vaultRoot = vaultManager_.vaultPath();

    auto snapshot = co_await makeLoadedCanvasSnapshot(url);
    if (!snapshot)
        co_return std::unexpected(snapshot.error());
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());

    setCurrentCanvasName(snapshot->name);
    recordLastOpenedCanvas(url);
    s.setIsCanvasClosed(false);
    s.editSession().setIsMarkdownEditorOpen(false);
    s.editSession().setEditingNode(std::nullopt);
    s.requests().setPendingRevealNodeID(std::nullopt);
    showCanvasInTabs(url, s);
    handOver(*snapshot, s, withTransition);
    if (!withTransition && noteCloudSync_) {
        // Nothing waits for the fetch; it may finish after a later switch.
        auto fetch = noteCloudSync_->fetchNoteSnapshots(url, snapshot->nodes, vaultManager_, state);
        (void)fetch;
    }
    co_return std::expected<void, CanvasDocumentError>{};
}

QCoro::Task<std::expected<void, CanvasDocumentError>>
CanvasStateManager::openInitialCanvas(CanvasState& s, bool withTransition) {
    QPointer<CanvasState> state(&s);
    if (TutorialNavigationGuard* guard = s.canvasTabs().tutorialNavigationGuard()) {
        const bool allowed = co_await guard->allowsNavigation(s.canvasTabs().selectedCanvasURL());
        if (!allowed || !state)
            co_return std::unexpected(CanvasDocumentError::cancelled());
    }
    s.vaultRoot = vaultManager_.vaultPath();
    if (!vaultManager_.isInitialized())
        co_return std::unexpected(CanvasDocumentError::vault(VaultError::vaultNotInitialized()));
    prepareCanvasTabs(s);
    CanvasTabsController& tabs = s.canvasTabs();
    if (tabs.hasStoredState() && tabs.strip().tabs.empty()) {
        s.setIsCanvasClosed(true);
        resetCanvasState(s, std::nullopt);
        setCurrentCanvasName(QString());
        co_return std::expected<void, CanvasDocumentError>{};
    }
    s.setIsCanvasClosed(false);
    auto listed = co_await vaultManager_.listCanvasFiles();
    if (!listed)
        co_return std::unexpected(CanvasDocumentError::vault(listed.error()));
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());

    if (!listed->empty()) {
        std::optional<QUrl> chosen = s.canvasTabs().selectedCanvasURL();
        if (!chosen)
            chosen = lastOpenedCanvasURL(*listed);
        if (!chosen)
            chosen = listed->front();
        co_return co_await switchCanvas(*chosen, s, withTransition);
    }

    const auto url = vaultManager_.canvasFileURL(currentCanvasName_);
    if (!url)
        co_return std::expected<void, CanvasDocumentError>{};
    auto saving = vaultManager_.saveCanvas(
        {{}, {}, {}, {}, CanvasMarks{}, std::vector<InkStroke>{}, std::nullopt, *url});
    const auto saved = co_await saving;
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    if (!saved)
        co_return std::unexpected(CanvasDocumentError::vault(saved.error()));
    setSaveCount(saveCount_ + 1);
    Log::print(("📝 CanvasStateManager: Created new empty canvas '" + currentCanvasName_ + "'").toStdString());
    recordLastOpenedCanvas(*url);
    showCanvasInTabs(*url, s);
    auto snapshot = co_await makeLoadedCanvasSnapshot(*url);
    if (!snapshot)
        co_return std::unexpected(snapshot.error());
    if (!state)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    handOver(*snapshot, s, withTransition);
    co_return std::expected<void, CanvasDocumentError>{};
}

void CanvasStateManager::prepareCanvasTabs(CanvasState& s) {
    const VaultSidecar* sidecar = vaultManager_.sidecar();
    if (!sidecar)
        return;
    const QUuid vaultID = sidecar->record.id;
    QPointer<VaultManager> manager(&vaultManager_);
    s.canvasTabs().bind(
        vaultID,
        [manager](const QUuid& canvasID) -> std::optional<QUrl> {
            if (!manager)
                return std::nullopt;
            return manager->canvasURL(canvasID);
        },
        [manager, vaultID] {
            return manager && manager->isInitialized() && manager->sidecar() &&
                   manager->sidecar()->record.id == vaultID;
        });
}

void CanvasStateManager::showCanvasInTabs(const QUrl& url, CanvasState& s) {
    prepareCanvasTabs(s);
    auto identity = vaultManager_.canvasIdentity(url);
    if (!identity)
        return;
    s.canvasTabs().canvasDidLoad(*identity, false);
}

} // namespace vorn
