#pragma once

// What opening a Vault and saving note content ask of the CRDT side and the
// sync endpoint, behind one interface so the Vault works before the real
// coordinator is installed.
//
// The default bridge does nothing: it has no document store, seeds nothing
// (answers false: no synced identities applied), publishes nothing and knows
// no sync base address. `setShared` installs a bridge the caller keeps alive
// (the application's coordinator adapter, or a test's fake); nullptr
// restores the default. GUI thread only.

#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class VaultManager;
class WorkspaceIndex;
struct VaultSidecar;

class VaultCRDTBridge {
public:
    virtual ~VaultCRDTBridge() = default;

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

    static VaultCRDTBridge& shared();
    static void setShared(VaultCRDTBridge* bridge);
};

} // namespace vorn
