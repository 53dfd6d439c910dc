// Opening a Vault: its folder, its sidecar (found, re-bound or created with
// the journaled migration of older in-folder data), the canvas storage, the
// workspace index pass and the missing outlines.
//
// Published state while it runs: vaultOrigin at once; vaultPath (and the
// sidecar) once the sidecar is settled; isValid once the canvas storage
// exists; isInitialized and isValid together before the index pass. A
// failure sets both flags false and publishes the error, keeping whatever
// earlier steps wrote on disk. Suspension points: the document store flush,
// the canvas folder and, for the process-wide manager, the identity seeding;
// after each the manager checks it still holds the Vault it is opening.

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarMigration.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "Vorn/sync/CRDTCoordinator.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace vorn {

namespace {

const QString operationName = QStringLiteral("Vault initialization");

} // namespace

QCoro::Task<std::expected<void, VaultError>> VaultManager::initialize(QUrl vaultRoot, VaultOrigin origin,
                                                                      std::optional<QUuid> vaultID,
                                                                      std::optional<VaultCreation> creation) {
    QPointer<VaultManager> self(this);
    auto fail = [&](const VaultError& error) {
        setIsInitialized(false);
        setIsValid(false);
        setLastError(error);
        VaultLog::operationFailed(operationName, VaultLog::ErrorInfo(error));
        return std::unexpected(error);
    };
    // Another opening or a reset took over while this one was suspended.
    auto superseded = [&] { return !self || vaultPath_ != vaultRoot; };

    VaultLog::operationStarted(operationName);
    setVaultOrigin(origin);

    const QString rootPath = detail::localPath(vaultRoot);
    if (!detail::itemExists(vaultRoot) && !QFileInfo(rootPath).isSymLink()) {
        VaultLog::info(QStringLiteral("Creating vault directory at ") + rootPath);
        if (auto made = detail::createDirectories(vaultRoot); !made)
            co_return fail(VaultError::operationFailed(made.error().reason));
    }

    auto& coordinator = CRDTCoordinator::shared();
    if (coordinator.hasDocumentStore()) {
        co_await coordinator.flushDiskWrites();
        if (!self)
            co_return std::unexpected(VaultError::vaultNotInitialized());
    }
    if (workspaceIndex_.saveScheduled())
        workspaceIndex_.flushPendingSave();

    // Folder and sidecar.
    const QString resolvedRoot = detail::resolvedPath(vaultRoot);
    // A damaged record of some Vault is reported once the Vault is open;
    // every other Vault still opens.
    std::vector<VaultError> skippedRecords;
    auto known = sidecarStore_->loadAll(&skippedRecords);
    if (!known)
        co_return fail(known.error());
    QStringList skippedDescriptions;
    for (const VaultError& skipped : skippedRecords) {
        VaultLog::error(QStringLiteral("Vault Sidecar record skipped"), VaultLog::ErrorInfo(skipped));
        skippedDescriptions.push_back(skipped.errorDescription());
    }
    const bool knownHere =
        std::any_of(known->begin(), known->end(), [&](const VaultSidecarStore::Entry& entry) {
            if (entry.url && detail::resolvedPath(*entry.url) == resolvedRoot)
                return true;
            return vaultID && entry.record.id == *vaultID;
        });

    bool syncEnabled = true;
    std::optional<QString> displayName;
    const bool isCreation = creation.has_value();
    if (creation) {
        syncEnabled = creation->syncEnabled;
        displayName = creation->displayName;
    } else if (vaultID) {
        syncEnabled = true;
    } else if (origin == VaultOrigin::userSelectedFolder) {
        syncEnabled = false;
    } else {
        syncEnabled = PickedVaultFolderStore::syncAllowed(vaultRoot, AppSupportRoot::defaults());
    }

    if (auto recovered = VaultSidecarMigration::recoverInterrupted(*sidecarStore_); !recovered)
        co_return fail(recovered.error());
    std::optional<QUrl> migrationFolder;
    auto resolved = sidecarStore_->resolveSidecar(
        vaultRoot, vaultID, syncEnabled, displayName, isCreation, [&](const VaultSidecar& preparing) {
            return VaultSidecarMigration::migrate(
                preparing, *sidecarStore_, migrationFolder, vaultRoot,
                [](int) { return std::expected<void, VaultError>{}; }, workspaceIndex_);
        });
    std::optional<VaultError> sidecarFailure;
    if (!resolved)
        sidecarFailure = resolved.error();
    else if (migrationFolder)
        if (auto moved =
                VaultSidecarMigration::moveToBackups(*migrationFolder, *sidecarStore_, resolved->record.id);
            !moved)
            sidecarFailure = moved.error();
    if (sidecarFailure) {
        if (auto recovered = VaultSidecarMigration::recoverInterrupted(*sidecarStore_); !recovered)
            co_return fail(recovered.error());
        co_return fail(*sidecarFailure);
    }
    const VaultSidecar sidecar = *resolved;
    if (auto relocated = migrateCanvasStorage(vaultRoot, sidecar); !relocated)
        co_return fail(relocated.error());

    setSidecar(sidecar);
    if (workspaceIndex_.saveScheduled())
        workspaceIndex_.flushPendingSave();
    workspaceIndex_.setFixedStoreURL(sidecar.indexURL());
    setVaultPath(vaultRoot);

    auto storage = co_await ensureCanvasesDirectory();
    if (superseded())
        co_return std::unexpected(VaultError::vaultNotInitialized());
    if (!storage)
        co_return fail(storage.error());

    // Workspace index pass.
    setIsInitialized(true);
    setIsValid(true);
    setLastError(std::nullopt);
    if (!skippedDescriptions.isEmpty())
        setLastError(VaultError::operationFailed(
            QStringLiteral("A damaged Vault Sidecar record was skipped and kept as it is: ") +
            skippedDescriptions.join(QStringLiteral("; "))));
    workspaceIndex_.load(vaultRoot);
    const QUrl canvasRoot = sidecar.canvasStorageDirectory();
    const auto scan = workspaceIndex_.scanForReconciliation(vaultRoot, vaultRoot, canvasRoot);
    const bool unidentifiedNotes = scan.needsReconciliation;

    bool mayMint = true;
    if (isShared()) {
        coordinator.configureVault(vaultRoot, &sidecar);
        const QString marker =
            detail::localPath(sidecar.directory) + QStringLiteral("/workspace-index-seed-pending");
        if (!knownHere && vaultID)
            if (auto written = writeFileAtomically(marker, QByteArray()); !written)
                co_return fail(VaultError::operationFailed(written.error().reason));
        const bool seedPending = QFileInfo::exists(marker);
        const bool indexLoaded = workspaceIndex_.hasLoadedPersistedIndex();
        bool mayComeFromSync;
        if (indexLoaded)
            mayComeFromSync = (knownHere || !unidentifiedNotes || seedPending)
                                  ? (seedPending || unidentifiedNotes)
                                  : vaultID.has_value();
        else
            mayComeFromSync = (knownHere || seedPending) ? true : vaultID.has_value();
        const bool recordSyncEnabled = sidecar.record.syncEnabled;

        CRDTCoordinator::SeedRequest request;
        request.shouldReceiveSyncedIdentities = mayComeFromSync && recordSyncEnabled;
        request.seedMarkerExists = seedPending;
        request.localIndexTrusted = knownHere && indexLoaded && !seedPending;
        request.loadedIndexHasUnidentifiedNotes = unidentifiedNotes && indexLoaded;
        request.syncBaseURL = coordinator.syncHTTPBaseURL();
        auto seeded = co_await coordinator.seedWorkspaceIndexIfNeeded(workspaceIndex_, request);
        if (superseded())
            co_return std::unexpected(VaultError::vaultNotInitialized());
        std::expected<bool, QString> unit = seeded;
        if (unit && seedPending) {
            if (auto removed = detail::removeItem(QUrl::fromLocalFile(marker)); !removed) {
                VaultLog::error(QStringLiteral("Cannot remove the seed marker"),
                                removed.error().description());
                unit = std::unexpected(QStringLiteral("Cannot remove the seed marker"));
            }
        }
        if (unit) {
            mayMint = !(mayComeFromSync && recordSyncEnabled && !*unit);
        } else {
            if (!knownHere || seedPending)
                co_return fail(VaultError::operationFailed(unit.error()));
            if (!indexLoaded)
                setLastError(VaultError::operationFailed(
                    QStringLiteral("Remote discovery is unavailable. Local Vault content is available: ") +
                    unit.error()));
            mayMint = false;
        }
    }

    const auto report = workspaceIndex_.reconcile(vaultRoot, vaultRoot, canvasRoot, scan.documents, mayMint);

    auto outlines = writeMissingOutlines();
    if (!outlines)
        VaultLog::error(QStringLiteral("Outlines not reconciled: Canvas storage could not be read"),
                        VaultLog::ErrorInfo(outlines.error()));
    else if (!outlines->empty())
        VaultLog::warning(
            QStringLiteral("Outlines missing for %1 Canvas(es); retried on next open").arg(outlines->size()));

    if (!report.matchedByFingerprint.empty() || !report.matchedByDeclaredIdentity.empty() ||
        !report.minted.empty())
        VaultLog::info(
            QStringLiteral(
                "Workspace index pass: %1 by path, %2 by fingerprint, %3 by declared id, %4 minted")
                .arg(report.matchedByPath.size())
                .arg(report.matchedByFingerprint.size())
                .arg(report.matchedByDeclaredIdentity.size())
                .arg(report.minted.size()));

    VaultLog::operationCompleted(operationName);
    VaultLog::success(QStringLiteral("Vault initialized successfully at ") + rootPath);
    co_return std::expected<void, VaultError>{};
}

} // namespace vorn
