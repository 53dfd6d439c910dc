// Renaming the open Vault (the account's name first, then the sidecar's,
// then the folder when asked) and switching its sync on or off.

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/sync/CloudSyncSettingCenter.h"
#include "Vorn/sync/VaultCatalogService.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

QCoro::Task<bool> VaultCoordinator::renameSyncedVault(QString typed, bool renamingFolder,
                                                      std::optional<QString> accessToken,
                                                      VaultCatalogService& catalog, VaultDirectory& directory,
                                                      CanvasState* given) {
    const QString name = typed.trimmed();
    if (auto valid = LocalPathName::validate(name); !valid) {
        setError(valid.error(), ErrorForm::rename);
        co_return false;
    }
    VaultManager& vault = vaultManager();
    if (!vault.sidecar()) {
        setError(VaultError::vaultNotInitialized(), ErrorForm::rename);
        co_return false;
    }
    const VaultSidecar sidecar = *vault.sidecar();
    QPointer<VaultCoordinator> self(this);
    QPointer<CanvasState> state(canvasStateOr(given));
    const std::optional<QUrl> root = vault.vaultPath();
    const bool movesFolder =
        renamingFolder && root && QFileInfo(PathUtils::standardizedPath(*root)).fileName() != name;
    if (movesFolder) {
        const QUrl destination =
            QUrl::fromLocalFile(QDir(QFileInfo(PathUtils::standardizedPath(*root)).path()).filePath(name));
        const bool allowed = co_await allowsVaultSwitch(destination, state.data());
        if (!self || !allowed)
            co_return false;
    }

    const auto refuse = [this](const QString& message) {
        setError(VaultError::operationFailed(message), ErrorForm::rename);
        return false;
    };
    if (accessToken && !accessToken->isEmpty()) {
        auto answered = co_await catalog.renameVault(
            sidecar.record.id.toString(QUuid::WithoutBraces).toLower(), name, *accessToken);
        if (!self)
            co_return false;
        if (answered) {
            switch (*answered) {
            case VaultRenameOutcome::renamed:
            case VaultRenameOutcome::notFound:
                break;
            case VaultRenameOutcome::nameTaken:
                co_return refuse(QStringLiteral("Another vault in your account is named “") + name +
                                 QStringLiteral("”. Choose another name."));
            case VaultRenameOutcome::notAllowed:
                co_return refuse(QStringLiteral("Only the vault's owner can rename it."));
            }
        } else if (sidecar.record.syncEnabled) {
            co_return refuse(
                QStringLiteral("Renaming a synced vault needs a connection. Try again when you're online."));
        }
    } else if (sidecar.record.syncEnabled) {
        co_return refuse(QStringLiteral("Sign in to rename this synced vault."));
    }

    const bool hadConflict = vault.hasAccountNameConflict();
    if (auto set = vault.setDisplayName(name); !set)
        co_return refuse(set.error().errorDescription());
    setError(std::nullopt);
    directory.applyRename(sidecar.record.id, name);
    if (hadConflict && cloudSyncSettings_)
        cloudSyncSettings_->post();
    if (movesFolder && vault.vaultPath()) {
        co_await renameVault(*vault.vaultPath(), name, state.data());
        if (!self)
            co_return true;
    }
    co_return true;
}

QCoro::Task<> VaultCoordinator::renameVault(QUrl root, QString name, CanvasState* given) {
    const QFileInfo folder(PathUtils::standardizedPath(root));
    const QString oldName = folder.fileName();
    const QString destination = QDir(folder.path()).filePath(name);
    const QString kept = QStringLiteral("The Vault is now “") + name +
                         QStringLiteral("”. This device's folder keeps the name “") + oldName +
                         QStringLiteral("”");
    if (QFileInfo::exists(destination)) {
        setNotice(kept + QStringLiteral(" because “") + name + QStringLiteral("” already exists beside it."));
        co_return;
    }
    QPointer<VaultCoordinator> self(this);
    QPointer<CanvasState> state(canvasStateOr(given));
    if (state) {
        installWritingCallbacks(*state);
        auto saved = co_await settleAndSaveCanvas(*state);
        if (!self)
            co_return;
        if (!saved) {
            co_await startMonitoring();
            if (self)
                setNotice(kept + QStringLiteral(": ") + saved.error());
            co_return;
        }
    }
    co_await stopMonitoring();
    if (!self)
        co_return;
    const QString from = folder.filePath();
    if (!QDir().rename(from, destination)) {
        co_await startMonitoring();
        if (self)
            setNotice(kept + QStringLiteral(": ") + QStringLiteral("The folder could not be renamed."));
        co_return;
    }
    // Named before the co_await: g++ 12 destroys a lambda of an awaited expression twice.
    RevertFolderChange moveBack = [from, destination]() -> std::expected<void, QString> {
        if (QDir().rename(destination, from))
            return {};
        return std::unexpected(QStringLiteral("“") + destination +
                               QStringLiteral("” could not be moved back."));
    };
    co_await openFolderAsVault(QUrl::fromLocalFile(destination), std::nullopt, std::nullopt, std::nullopt,
                               state.data(), std::move(moveBack));
}

// --- Sync of the open Vault ------------------------------------------------------

void VaultCoordinator::setFirstPickDisclosure(std::optional<QUrl> folder) {
    if (folder == firstPickDisclosure_)
        return;
    firstPickDisclosure_ = std::move(folder);
    emit changed();
}

void VaultCoordinator::confirmFirstPickDisclosure() {
    if (!firstPickDisclosure_)
        return;
    const QUrl folder = *firstPickDisclosure_;
    setFirstPickDisclosure(std::nullopt);
    confirmSyncDisclosure(folder);
}

void VaultCoordinator::confirmSyncDisclosure(const QUrl& folder) {
    VaultManager& vault = vaultManager();
    if (!vault.vaultPath() ||
        PathUtils::standardizedPath(*vault.vaultPath()) != PathUtils::standardizedPath(folder))
        return;
    if (auto marked = vault.markSyncDisclosed(); !marked) {
        setError(VaultError::operationFailed(marked.error().errorDescription()));
        return;
    }
    setVaultSyncEnabled(true);
}

void VaultCoordinator::setVaultSyncEnabled(bool enabled) {
    if (auto set = vaultManager().setSyncEnabled(enabled); !set) {
        setError(VaultError::operationFailed(set.error().errorDescription()));
        return;
    }
    if (cloudSyncSettings_)
        cloudSyncSettings_->post();
}

} // namespace vorn
