// The Vault lifecycle flows of the coordinator: errors owned by forms, the
// creation draft, the folder panel and its completion, opening a folder as
// the Vault, the account's name, the missing Vault and the blocking flag.

#include "Vorn/Platform/VaultFolderPanel.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Vault/VaultFolderMatch.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

void VaultCoordinator::chooseFolder(
    bool create, bool inDocuments, std::optional<QString> suggestedName,
    std::function<void(std::optional<QUrl>, std::optional<QString>)> completion) {
    if (folderChooser_) {
        folderChooser_(create, inDocuments, std::move(suggestedName), std::move(completion));
        return;
    }
    chooseVaultFolderPanel(create, inDocuments, suggestedName, std::move(completion));
}

void VaultCoordinator::setOffersMyVaultCreation(bool value) {
    if (value == offersMyVaultCreation_)
        return;
    offersMyVaultCreation_ = value;
    emit changed();
}

// --- Creation draft ---------------------------------------------------------

void VaultCoordinator::setDraftName(const QString& name) {
    if (!creationDraft_ || creationDraft_->name == name)
        return;
    creationDraft_->name = name;
    emit changed();
}

void VaultCoordinator::setDraftSyncEnabled(bool enabled) {
    if (!creationDraft_ || creationDraft_->syncEnabled == enabled)
        return;
    creationDraft_->syncEnabled = enabled;
    emit changed();
}

void VaultCoordinator::setDraftAwaitingSignIn(bool awaiting) {
    if (!creationDraft_ || creationDraft_->awaitingSignIn == awaiting)
        return;
    creationDraft_->awaitingSignIn = awaiting;
    emit changed();
}

void VaultCoordinator::beginVaultCreation(std::optional<QUrl> folder, bool syncEnabled) {
    const bool sameFolder =
        cancelledDraft_ &&
        ((!cancelledDraft_->folder && !folder) ||
         (cancelledDraft_->folder && folder &&
          PathUtils::standardizedPath(*cancelledDraft_->folder) == PathUtils::standardizedPath(*folder)));
    if (sameFolder) {
        VaultCreationDraft draft = *cancelledDraft_;
        draft.syncEnabled = draft.syncEnabled && syncEnabled;
        draft.awaitingSignIn = false;
        creationDraft_ = std::move(draft);
    } else {
        const QString base =
            folder ? QFileInfo(PathUtils::standardizedPath(*folder)).fileName() : QStringLiteral("My Vault");
        const QStringList taken = takenVaultNames(nullptr, false);
        QString name = base;
        for (int counter = 2; taken.contains(name); ++counter)
            name = base + QLatin1Char(' ') + QString::number(counter);
        creationDraft_ = VaultCreationDraft{std::move(folder), name, syncEnabled, false};
    }
    emit changed();
}

void VaultCoordinator::cancelVaultCreation() {
    if (creationDraft_) {
        VaultCreationDraft kept = *creationDraft_;
        kept.awaitingSignIn = false;
        cancelledDraft_ = std::move(kept);
    } else {
        cancelledDraft_.reset();
    }
    creationDraft_.reset();
    emit changed();
}

void VaultCoordinator::resumeVaultCreation(bool signedIn) {
    if (!creationDraft_ || !creationDraft_->awaitingSignIn)
        return;
    creationDraft_->awaitingSignIn = false;
    creationDraft_->syncEnabled = signedIn;
    emit changed();
}

QStringList VaultCoordinator::takenVaultNames(const VaultDirectory* directory, bool syncedOnly) const {
    QStringList names;
    if (auto local = vaultManager().sidecarStore().loadAll())
        for (const VaultSidecarStore::Entry& entry : *local)
            if (!syncedOnly || entry.record.syncEnabled)
                names << entry.record.displayName.trimmed();
    const VaultDirectory& source = directory ? *directory : this->directory();
    for (const QString& name : source.ownedVaultNames(std::nullopt))
        names << name.trimmed();
    return names;
}

bool VaultCoordinator::validateNewVaultName(const QString& name, bool syncEnabled) {
    if (auto valid = LocalPathName::validate(name); !valid) {
        setError(valid.error(), ErrorForm::creation);
        return false;
    }
    if (syncEnabled && takenVaultNames(nullptr, true).contains(name.trimmed())) {
        setError(VaultError::operationFailed(QStringLiteral("Your account already has a vault named “") +
                                             name +
                                             QStringLiteral("”. Choose another name to sync this one.")),
                 ErrorForm::creation);
        return false;
    }
    return true;
}

QCoro::Task<> VaultCoordinator::createVault() {
    if (!creationDraft_)
        co_return;
    const VaultCreationDraft draft = *creationDraft_;
    const QString name = draft.name.trimmed();
    if (!validateNewVaultName(name, draft.syncEnabled))
        co_return;
    QPointer<VaultCoordinator> self(this);
    VaultManager& vault = vaultManager();
    const std::optional<QUuid> before =
        vault.sidecar() ? std::optional<QUuid>(vault.sidecar()->record.id) : std::nullopt;
    bool opened = false;
    if (draft.folder) {
        const QString folderName = QFileInfo(PathUtils::standardizedPath(*draft.folder)).fileName();
        const std::optional<QString> displayName =
            name == folderName ? std::nullopt : std::optional<QString>(name);
        // Named before the co_await: g++ 12 destroys a braced temporary of an
        // awaited expression twice.
        VaultCreation creation{draft.syncEnabled, displayName};
        co_await openFolderAsVault(*draft.folder, std::nullopt, ErrorForm::creation, std::move(creation));
        if (!self)
            co_return;
        opened = !error_ && vault.isInitialized() && vault.vaultPath() &&
                 resolvedFolderPath(*vault.vaultPath()) == resolvedFolderPath(*draft.folder);
    } else {
        co_await createSandboxVault(name, draft.syncEnabled);
        if (!self)
            co_return;
        const std::optional<QUuid> after =
            vault.sidecar() ? std::optional<QUuid>(vault.sidecar()->record.id) : std::nullopt;
        opened = !error_ && vault.isInitialized() && after != before;
    }
    if (opened) {
        creationDraft_.reset();
        cancelledDraft_.reset();
        emit changed();
    }
}

// --- Opening, locating, downloading ------------------------------------------

void VaultCoordinator::chooseVaultFolder(const VaultDirectory::Item& item) {
    const VaultManager& vault = vaultManager();
    if (vault.isInitialized() && vault.sidecar() && vault.sidecar()->record.id == item.id)
        return;
    if (item.folder) {
        auto task = openFolderAsVault(*item.folder, std::nullopt, std::nullopt);
        (void)task;
        return;
    }
    if (isChoosingVault_)
        return;
    setIsChoosingVault(true);
    // A device Vault whose folder is lost is located (an existing folder);
    // an account-only Vault is downloaded into a new folder in Documents.
    const bool download = !item.isOnDevice;
    QPointer<VaultCoordinator> self(this);
    chooseFolder(
        download, download, download ? std::optional<QString>(item.name) : std::nullopt,
        [self, download, id = item.id](std::optional<QUrl> folder, std::optional<QString> errorText) {
            handlePickedVaultFolder(self, std::move(folder), std::move(errorText), download, id, false);
        });
}

void VaultCoordinator::pickVaultFolder(bool create, bool inDocuments, bool signedIn) {
    if (isChoosingVault_)
        return;
    setIsChoosingVault(true);
    QPointer<VaultCoordinator> self(this);
    chooseFolder(create, inDocuments, std::nullopt,
                 [self, create, signedIn](std::optional<QUrl> folder, std::optional<QString> errorText) {
                     handlePickedVaultFolder(self, std::move(folder), std::move(errorText), create,
                                             std::nullopt, signedIn);
                 });
}

void VaultCoordinator::handlePickedVaultFolder(QPointer<VaultCoordinator> coordinator,
                                               std::optional<QUrl> folder, std::optional<QString> errorText,
                                               bool creation, std::optional<QUuid> vaultID, bool signedIn) {
    if (!coordinator)
        return;
    coordinator->setIsChoosingVault(false);
    coordinator->setOffersMyVaultCreation(false);
    if (errorText) {
        coordinator->setError(VaultError::operationFailed(*errorText));
        return;
    }
    if (!folder)
        return;
    if (creation && !vaultID) {
        auto task = coordinator->createOrOpenVault(*folder, signedIn);
        (void)task;
        return;
    }
    auto task = coordinator->openFolderAsVault(*folder, vaultID, std::nullopt);
    (void)task;
}

QCoro::Task<> VaultCoordinator::createOrOpenVault(QUrl folder, bool signedIn) {
    const QString picked = resolvedFolderPath(folder);
    if (auto local = vaultManager().sidecarStore().loadAll())
        for (const VaultSidecarStore::Entry& entry : *local)
            if (entry.url && resolvedFolderPath(*entry.url) == picked) {
                co_await openFolderAsVault(folder, std::nullopt, std::nullopt);
                co_return;
            }
    beginVaultCreation(folder, signedIn);
}

void VaultCoordinator::adoptAccountVaultName(const std::vector<RemoteVault>& remoteVaults) {
    if (remoteVaults.empty())
        return; // nothing the account could name
    VaultManager& vault = vaultManager();
    const VaultSidecar* sidecar = vault.sidecar();
    if (!sidecar || !sidecar->record.syncEnabled || vault.hasAccountNameConflict())
        return;
    for (const RemoteVault& remote : remoteVaults) {
        if (VaultDirectory::parseUUID(remote.vaultId) != sidecar->record.id)
            continue;
        const QString name = remote.name.value_or(QString()).trimmed();
        if (!name.isEmpty() && name != sidecar->record.displayName)
            if (auto set = vault.setDisplayName(name); !set)
                setError(VaultError::operationFailed(set.error().errorDescription()));
        return;
    }
}

void VaultCoordinator::setMissingVault(std::optional<MissingVault> missing) {
    if (missing == missingVault_)
        return;
    missingVault_ = std::move(missing);
    emit changed();
}

} // namespace vorn
