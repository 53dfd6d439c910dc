// Switching the window's Vault: opening a picked folder as the Vault,
// creating and switching to sandbox Vaults, the folder checks before a
// folder is used, and the rollback that puts the previous Vault back.
//
// Every switch runs in one order: the open canvas is settled and saved, the
// stand-alone editor closes, the change monitor stops, the Vault manager is
// reset and opened on the new root, the account's canvas catalogue is
// refreshed, the monitor restarts and the tutorial prepares the opened
// Vault. `isSwitchingVault` is set from the commit until the end on every
// path, and a second switch meanwhile does nothing.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Vault/VaultFolderMatch.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

using Origin = VaultManager::VaultOrigin;

// Whether some sidecar of this device points at the folder (links resolved).
// A listing that fails knows of none.
bool switchSidecarClaims(const VaultSidecarStore& store, const QUrl& folder) {
    const QString target = resolvedFolderPath(folder);
    if (auto all = store.loadAll())
        for (const VaultSidecarStore::Entry& entry : *all)
            if (entry.url && resolvedFolderPath(*entry.url) == target)
                return true;
    return false;
}

} // namespace

VaultCoordinator::PreviousVault VaultCoordinator::capturePreviousVault() const {
    const VaultManager& vault = vaultManager();
    return {pickedFolders().folder(), vault.vaultPath(), static_cast<int>(vault.vaultOrigin())};
}

void VaultCoordinator::endSwitch(std::optional<VaultError> failure, std::optional<ErrorForm> owner) {
    if (failure)
        setError(std::move(failure), owner);
    setIsSwitchingVault(false);
}

// --- Checks --------------------------------------------------------------------

std::optional<QString> VaultCoordinator::validateFolder(const QUrl& folder, const QUuid& vaultID) const {
    const QString resolved = resolvedFolderPath(folder);
    const VaultSidecarStore& store = vaultManager().sidecarStore();
    auto all = store.loadAll();
    if (all)
        for (const VaultSidecarStore::Entry& entry : *all)
            if (entry.url && resolvedFolderPath(*entry.url) == resolved) {
                if (entry.record.id == vaultID)
                    return std::nullopt;
                return QStringLiteral("This folder belongs to another Vault. Choose an empty folder.");
            }
    // Hidden files (a desktop's own bookkeeping) do not make a folder used.
    const QString name = QFileInfo(PathUtils::standardizedPath(folder)).fileName();
    if (QDir(folder.toLocalFile()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        return std::nullopt;
    bool known = false;
    if (auto again = store.loadAll())
        for (const VaultSidecarStore::Entry& entry : *again)
            known = known || entry.record.id == vaultID;
    if (!known)
        return QStringLiteral("“") + name +
               QStringLiteral("” already has files. Choose an empty folder to download this Vault into.");
    for (const QString& path : vaultManager().sidecarIndexedPaths(vaultID))
        if (QFileInfo::exists(FileReferenceManager::resolveVaultRelativePath(path, folder).toLocalFile()))
            return std::nullopt;
    return QStringLiteral("“") + name +
           QStringLiteral("” doesn't hold this Vault's Notes. Choose the Vault's folder, or an empty folder "
                          "to download it again.");
}

QCoro::Task<bool> VaultCoordinator::allowsVaultSwitch(QUrl root, CanvasState* canvasState) {
    const std::optional<QUrl>& open = vaultManager().vaultPath();
    if (open && PathUtils::pathsAreEqual(*open, root))
        co_return true;
    if (!canvasState)
        co_return true;
    TutorialNavigationGuard* guard = canvasState->canvasTabs().tutorialNavigationGuard();
    if (!guard)
        co_return true;
    co_return co_await guard->allowsNavigation(std::nullopt);
}

// --- Opening a folder as the Vault ---------------------------------------------

QCoro::Task<> VaultCoordinator::openFolderAsVault(QUrl folder, std::optional<QUuid> vaultID,
                                                  std::optional<ErrorForm> owner,
                                                  std::optional<VaultCreation> creation, CanvasState* given,
                                                  RevertFolderChange revertFolderChange) {
    if (isSwitchingVault_)
        co_return;
    if (vaultID) {
        if (std::optional<QString> refused = validateFolder(folder, *vaultID)) {
            setError(VaultError::operationFailed(*refused), owner);
            co_return;
        }
    }
    if (creation && !vaultID && !switchSidecarClaims(vaultManager().sidecarStore(), folder)) {
        const QString name = creation->displayName.value_or(QFileInfo(resolvedFolderPath(folder)).fileName());
        if (!validateNewVaultName(name, creation->syncEnabled))
            co_return;
    }
    QPointer<VaultCoordinator> self(this);
    QPointer<CanvasState> state(canvasStateOr(given));
    const bool allowed = co_await allowsVaultSwitch(folder, state.data());
    if (!self || !allowed || isSwitchingVault_)
        co_return;

    setIsSwitchingVault(true);
    const PreviousVault previous = capturePreviousVault();
    setFirstPickDisclosure(std::nullopt);
    VaultManager& vault = vaultManager();
    PickedVaultFolderStore& picked = pickedFolders();

    // Nothing was torn down yet: undo the caller's change, keep the old Vault.
    const auto failBeforeTeardown = [&](const QString& reason) -> QCoro::Task<> {
        if (revertFolderChange) {
            auto reverted = revertFolderChange();
            if (reverted && previous.pickedFolder)
                if (auto reselected = picked.remember(*previous.pickedFolder); !reselected)
                    reverted = std::unexpected(reselected.error().errorDescription());
            if (!reverted) {
                endSwitch(VaultError::operationFailed(QStringLiteral("Cannot restore the Vault folder: ") +
                                                      reverted.error()),
                          owner);
                co_return;
            }
            co_await startMonitoring();
            if (!self)
                co_return;
        }
        Log::print("❌ VaultCoordinator: Failed to open folder as vault - " + reason.toStdString());
        endSwitch(VaultError::operationFailed(reason), owner);
    };

    if (state) {
        installWritingCallbacks(*state);
        auto saved = co_await settleAndSaveCanvas(*state);
        if (!self)
            co_return;
        if (!saved) {
            co_await failBeforeTeardown(saved.error());
            co_return;
        }
    }
    if (auto selected = picked.remember(folder); !selected) {
        co_await failBeforeTeardown(selected.error().errorDescription());
        co_return;
    }

    closeStandaloneEditor();
    if (state) {
        state->editSession().setEditingNode(std::nullopt);
        state->editSession().setIsMarkdownEditorOpen(false);
    }
    co_await stopMonitoring();
    if (!self)
        co_return;
    vault.reset();

    // The new folder could not be taken: put the previous Vault back.
    const auto failAfterTeardown = [&](VaultError failure) -> QCoro::Task<> {
        co_await stopMonitoring();
        if (!self)
            co_return;
        if (revertFolderChange) {
            if (auto reverted = revertFolderChange(); !reverted) {
                endSwitch(VaultError::operationFailed(QStringLiteral("Cannot restore the Vault folder: ") +
                                                      reverted.error()),
                          owner);
                co_return;
            }
        }
        co_await restorePreviousVault(std::move(failure), owner, previous, state, true);
    };

    auto opened = co_await vault.initialize(folder, Origin::userSelectedFolder, vaultID, creation);
    if (!self)
        co_return;
    if (!opened) {
        co_await failAfterTeardown(opened.error());
        co_return;
    }
    setCurrentDirectory(canvasesDirectory());
    co_await refreshCanvasCatalog();
    if (!self)
        co_return;
    co_await startMonitoring();
    if (!self)
        co_return;
    if (state) {
        auto prepared = co_await onboarding().handleVaultOpened(*state, canvasStateManager(), true);
        if (!self)
            co_return;
        if (!prepared) {
            co_await failAfterTeardown(prepared.error());
            co_return;
        }
    }

    sandboxStore().defaults().setValue(QString::fromUtf8(SandboxVaultStore::setupPendingKey), false);
    setOffersMyVaultCreation(false);
    setMissingVault(std::nullopt);
    picked.rememberVaultID(vault.sidecar() ? std::optional<QUuid>(vault.sidecar()->record.id) : std::nullopt);
    setError(std::nullopt);
    onboarding().resetForVaultSwitch();
    // A picked folder whose sync the user has not been told about yet.
    if (vault.needsSyncDisclosure())
        setFirstPickDisclosure(folder);
    Log::print("✅ VaultCoordinator: Opened folder as vault - " + folder.toLocalFile().toStdString());
    setIsSwitchingVault(false);
}

QCoro::Task<> VaultCoordinator::restorePreviousVault(VaultError failure, std::optional<ErrorForm> owner,
                                                     PreviousVault previous, QPointer<CanvasState> state,
                                                     bool pickedSwitch) {
    QPointer<VaultCoordinator> self(this);
    VaultManager& vault = vaultManager();
    if (pickedSwitch)
        pickedFolders().forget();
    if (!previous.root) {
        vault.reset();
        if (state)
            state->vaultRoot.reset();
        endSwitch(std::move(failure), owner);
        co_return;
    }
    if (vault.isInitialized())
        vault.reset();
    const auto origin = static_cast<Origin>(previous.origin);
    auto reopened = co_await vault.initialize(*previous.root, origin, std::nullopt, std::nullopt);
    if (!self)
        co_return;
    std::optional<QString> restoreFailure;
    if (!reopened)
        restoreFailure = reopened.error().errorDescription();
    else if (pickedSwitch && origin == Origin::userSelectedFolder)
        if (auto reselected = pickedFolders().remember(previous.pickedFolder.value_or(*previous.root));
            !reselected)
            restoreFailure = reselected.error().errorDescription();
    if (restoreFailure) {
        endSwitch(VaultError::operationFailed(QStringLiteral("Cannot restore the active Vault: ") +
                                              *restoreFailure),
                  owner);
        co_return;
    }
    if (state)
        state->vaultRoot = previous.root;
    setCurrentDirectory(canvasesDirectory());
    co_await startMonitoring();
    if (!self)
        co_return;
    endSwitch(std::move(failure), owner);
}

// --- Sandbox Vaults ------------------------------------------------------------------

QCoro::Task<> VaultCoordinator::createSandboxVault(QString name, bool syncEnabled, CanvasState* canvasState) {
    if (isSwitchingVault_)
        co_return;
    const QString trimmed = name.trimmed();
    if (!validateNewVaultName(trimmed, syncEnabled))
        co_return;
    SandboxVaultStore& store = sandboxStore();
    auto made = store.createVault(trimmed, std::nullopt);
    if (!made) {
        setError(made.error(), ErrorForm::creation);
        co_return;
    }
    QPointer<VaultCoordinator> self(this);
    const SandboxVault created = *made;
    const QUrl root = store.root(created);
    // Named before the co_await: g++ 12 destroys a braced temporary of an
    // awaited expression twice.
    VaultCreation creation{syncEnabled, trimmed};
    co_await switchToSandboxVault(created, std::nullopt, std::move(creation), ErrorForm::creation,
                                  canvasState);
    if (!self)
        co_return;
    // The new Vault came up when a sidecar points at its folder. Only a Vault
    // that is not the open one may be removed again: when the sidecars
    // cannot be listed after the switch succeeded, the folder removed would
    // be the open Vault's own.
    auto all = vaultManager().sidecarStore().loadAll();
    const QString target = resolvedFolderPath(root);
    bool cameUp = false;
    if (all)
        for (const VaultSidecarStore::Entry& entry : *all)
            cameUp = cameUp || (entry.url && resolvedFolderPath(*entry.url) == target);
    const std::optional<QUrl>& open = vaultManager().vaultPath();
    const bool isOpen = vaultManager().isInitialized() && open && resolvedFolderPath(*open) == target;
    if (cameUp || isOpen) {
        if (!all && isOpen)
            Log::print(
                "⚠️ VaultCoordinator: The sidecars could not be listed after creating a Vault; the "
                "open Vault is kept");
        co_return;
    }
    if (auto removed = store.removeVault(created); !removed)
        Log::print("⚠️ VaultCoordinator: Could not remove a Vault that did not come up - " +
                   removed.error().errorDescription().toStdString());
}

QCoro::Task<> VaultCoordinator::switchToSandboxVault(SandboxVault target, std::optional<QUuid> vaultID,
                                                     std::optional<VaultCreation> creation,
                                                     std::optional<ErrorForm> owner, CanvasState* given) {
    if (isSwitchingVault_)
        co_return;
    SandboxVaultStore& store = sandboxStore();
    VaultManager& vault = vaultManager();
    const QUrl root = store.root(target);
    if (!creation && vault.isInitialized() && vault.vaultPath() &&
        resolvedFolderPath(*vault.vaultPath()) == resolvedFolderPath(root))
        co_return;
    QPointer<VaultCoordinator> self(this);
    QPointer<CanvasState> state(canvasStateOr(given));
    const bool allowed = co_await allowsVaultSwitch(root, state.data());
    if (!self || !allowed || isSwitchingVault_)
        co_return;
    // A brand-new local Vault has no catalogue to fetch.
    const bool refreshesCatalog = !(creation && !vaultID && !target.vaultID);

    setIsSwitchingVault(true);
    PreviousVault previous = capturePreviousVault();
    previous.pickedFolder.reset(); // a sandbox switch leaves the picked folder as it is until it succeeds
    if (state) {
        installWritingCallbacks(*state);
        auto saved = co_await settleAndSaveCanvas(*state);
        if (!self)
            co_return;
        if (!saved) {
            endSwitch(VaultError::operationFailed(saved.error()), owner);
            co_return;
        }
    }
    closeStandaloneEditor();
    if (state) {
        state->editSession().setEditingNode(std::nullopt);
        state->editSession().setIsMarkdownEditorOpen(false);
    }
    co_await stopMonitoring();
    if (!self)
        co_return;
    vault.reset();
    // Chosen before the co_await: g++ 12 mishandles temporaries of a `?:`
    // inside an awaited expression.
    const std::optional<QUuid> openedID = vaultID ? vaultID : target.vaultID;
    auto opened = co_await vault.initialize(root, Origin::sandbox, openedID, creation);
    if (!self)
        co_return;
    std::optional<VaultError> failure;
    if (!opened) {
        failure = opened.error();
    } else {
        setCurrentDirectory(canvasesDirectory());
        if (refreshesCatalog) {
            co_await refreshCanvasCatalog();
            if (!self)
                co_return;
        }
        co_await startMonitoring();
        if (!self)
            co_return;
        if (state) {
            auto prepared = co_await onboarding().handleVaultOpened(*state, canvasStateManager(), true);
            if (!self)
                co_return;
            if (!prepared)
                failure = prepared.error();
        }
    }
    if (failure) {
        co_await restorePreviousVault(*failure, owner, previous, state, false);
        co_return;
    }
    pickedFolders().forget();
    store.setActiveVault(target);
    store.defaults().setValue(QString::fromUtf8(SandboxVaultStore::setupPendingKey), false);
    setOffersMyVaultCreation(false);
    setError(std::nullopt);
    onboarding().resetForVaultSwitch();
    setIsSwitchingVault(false);
}

} // namespace vorn
