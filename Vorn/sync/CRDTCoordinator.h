#pragma once

// The CRDT coordinator as the Vault side sees it: binding the coordinator to
// an opened Vault and importing its documents, seeding the workspace index
// with synced identities, committing note text, flushing the document
// store's writes, and the sync service's HTTP address.
//
// `shared()` is the process-wide coordinator. Until a real coordinator is
// installed it is a default that does nothing, so a Vault opens and works
// without the CRDT side. `setShared` installs a coordinator the caller keeps
// alive (the application, or a test's fake); nullptr restores the default.
// GUI thread only.

#include <QString>
#include <QUrl>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class VaultManager;
class WorkspaceIndex;
struct VaultSidecar;

class CRDTCoordinator {
public:
    virtual ~CRDTCoordinator() = default;

    // Binds the coordinator to the Vault behind `vaultManager` and imports
    // its canvases, notes and workspace index. Never fails; problems are the
    // coordinator's own to report.
    virtual QCoro::Task<> bootstrapVault(VaultManager& vaultManager);

    // Whether the process-wide coordinator has a local document store.
    virtual bool hasDocumentStore() const { return false; }
    // Returns once every pending off-main write of the document store finished.
    virtual QCoro::Task<> flushDiskWrites();
    // Binds the coordinator to the Vault (both absent: unbinds). Never fails.
    virtual void configureVault(const std::optional<QUrl>& vaultRoot, const VaultSidecar* sidecar);

    struct SeedRequest {
        bool shouldReceiveSyncedIdentities = false;
        bool seedMarkerExists = false;
        bool localIndexTrusted = false;
        bool loadedIndexHasUnidentifiedNotes = false;
        std::optional<QUrl> syncBaseURL;
    };
    // Applies the synced identities to the index; true when it now holds
    // them. Fails (with the description) when the remote discovery fails.
    virtual QCoro::Task<std::expected<bool, QString>> seedWorkspaceIndexIfNeeded(WorkspaceIndex& index,
                                                                                 SeedRequest request);
    // Commits a note's stored text to its CRDT document; nothing without an
    // active store for the open Vault. Fails with the description.
    virtual QCoro::Task<std::expected<void, QString>> publishNoteContent(QString text, QUrl noteURL,
                                                                         VaultManager& manager);
    // The sync service's HTTP base address (derived from its WebSocket address).
    virtual std::optional<QUrl> syncHTTPBaseURL() const { return std::nullopt; }

    static CRDTCoordinator& shared();
    static void setShared(CRDTCoordinator* coordinator);
};

} // namespace vorn
