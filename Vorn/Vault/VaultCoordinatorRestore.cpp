// The launch restore: the remembered picked folder, a lost folder reported
// as a missing Vault, the offer of a first Vault, or the active sandbox
// Vault; and the account's canvas catalogue after a Vault opened.

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/SessionManager.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>

namespace vorn {

QCoro::Task<> VaultCoordinator::restoreActiveVault() {
    QPointer<VaultCoordinator> self(this);
    PickedVaultFolderStore& picked = pickedFolders();
    if (const std::optional<QUrl> folder = picked.restore()) {
        co_await initializeVault(*folder);
        if (self)
            finishRestore();
        co_return;
    }
    if (picked.lostRememberedFolder()) {
        if (std::optional<MissingVault> missing = findMissingVault()) {
            setMissingVault(std::move(missing));
            finishRestore();
            co_return;
        }
    }
    SandboxVaultStore& sandbox = sandboxStore();
    if (sandbox.defaults().value(QString::fromUtf8(SandboxVaultStore::setupPendingKey), false).toBool()) {
        setOffersMyVaultCreation(true);
        finishRestore();
        co_return;
    }
    co_await initializeSandboxVault(sandbox.root(sandbox.activeVault()));
    if (self)
        finishRestore();
}

void VaultCoordinator::finishRestore() {
    if (vaultManager().isInitialized() && !error_)
        onboarding().resetForVaultSwitch();
    if (!isRestoringVault_)
        return;
    isRestoringVault_ = false;
    emit changed();
}

std::optional<VaultCoordinator::MissingVault> VaultCoordinator::findMissingVault() const {
    auto all = vaultManager().sidecarStore().loadAll();
    if (!all)
        return std::nullopt; // unreadable sidecars: nothing is missing that we know of
    std::vector<const VaultSidecarStore::Entry*> lost;
    for (const VaultSidecarStore::Entry& entry : *all)
        if (!entry.url)
            lost.push_back(&entry);
    const std::optional<QUuid> remembered = pickedFolders().rememberedVaultID();
    const VaultSidecarStore::Entry* chosen = nullptr;
    if (remembered)
        for (const VaultSidecarStore::Entry* entry : lost)
            if (entry->record.id == *remembered) {
                chosen = entry;
                break;
            }
    if (!chosen && lost.size() == 1)
        chosen = lost.front();
    if (!chosen)
        return std::nullopt;
    return MissingVault{chosen->record.id, chosen->record.displayName, chosen->record.syncEnabled};
}

QCoro::Task<> VaultCoordinator::initializeVault(QUrl root) {
    QPointer<VaultCoordinator> self(this);
    VaultManager& vault = vaultManager();
    if (vault.isInitialized())
        vault.reset();
    auto opened = co_await vault.initialize(root, VaultManager::VaultOrigin::userSelectedFolder, std::nullopt,
                                            std::nullopt);
    if (!self)
        co_return;
    if (!opened) {
        Log::print("❌ VaultCoordinator: Failed to initialize vault - " +
                   opened.error().errorDescription().toStdString());
        publishError(opened.error());
        co_return;
    }
    pickedFolders().rememberVaultID(vault.sidecar() ? std::optional<QUuid>(vault.sidecar()->record.id)
                                                    : std::nullopt);
    setCurrentDirectory(canvasesDirectory());
    co_await startMonitoring();
    if (!self)
        co_return;
    Log::print("✅ VaultCoordinator: Vault initialized at " +
               QFileInfo(PathUtils::standardizedPath(root)).fileName().toStdString());
}

QCoro::Task<> VaultCoordinator::initializeSandboxVault(QUrl root) {
    QPointer<VaultCoordinator> self(this);
    VaultManager& vault = vaultManager();
    if (vault.isInitialized())
        vault.reset();
    auto opened =
        co_await vault.initialize(root, VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt);
    if (!self)
        co_return;
    if (!opened) {
        setError(opened.error());
        co_return;
    }
    setCurrentDirectory(canvasesDirectory());
    co_await startMonitoring();
}

QCoro::Task<> VaultCoordinator::refreshCanvasCatalog() {
    QPointer<VaultCoordinator> self(this);
    VaultManager& vault = vaultManager();
    if (vault.role() != VaultManager::Role::application)
        co_return;
    if (!vault.sidecar() || !vault.sidecar()->record.syncEnabled)
        co_return;
    if (!shouldSendKivoServerUpdates() || !isCloudSyncEnabled(AppSupportRoot::defaults()))
        co_return;
    SessionManager* sessions = catalogSessionManager_;
    if (!sessions)
        co_return;
    if (!sessions->hasValidSession()) {
        (void)co_await sessions->revalidateSession();
        if (!self)
            co_return;
    }
    const std::optional<Session> session = sessions->loadSession();
    if (!session || session->accessToken.isEmpty() || session->expiresAt <= QDateTime::currentDateTimeUtc())
        co_return;
    co_await self->cloudServices().syncCatalog(session->accessToken, true, false);
}

} // namespace vorn
