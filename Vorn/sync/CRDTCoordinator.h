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

#include "Vorn/sync/KivoWorkspaceRuntime.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasIdentitySource;
class CanvasState;
class KivoDocStore;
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

    // --- What loading, saving and creating canvases and notes ask -------
    // The local store of CRDT documents, or null when the coordinator has
    // none. Not owned by the caller.
    virtual KivoDocStore* store() const { return nullptr; }
    // With a store, a canvas location and an open Vault: takes the whole
    // pending queue of `canvasState` as one in-flight batch
    // (CanvasOperationQueue::beginCRDTBatch), commits it into that canvas's CRDT
    // document and acknowledges the batch once the commit is done
    // (acknowledgeCRDTBatch). Otherwise nothing is taken. Fails with the
    // description.
    virtual QCoro::Task<std::expected<void, QString>> commitCanvasOperations(CanvasState& canvasState,
                                                                             std::optional<QUrl> canvasURL,
                                                                             VaultManager& manager,
                                                                             bool forceFullCommit);
    // Commits the live canvas document's changes since the last acknowledged
    // version into the local store; nothing without a store.
    virtual QCoro::Task<std::expected<void, QString>> commitLiveCanvasDoc(QUrl canvasURL,
                                                                          VaultManager& manager);
    // Reads the note file and creates or updates its CRDT note document.
    virtual QCoro::Task<std::expected<void, QString>> ingestNote(QUrl noteURL, VaultManager& manager);
    // Creates or updates the note document "note:<workspace>:<lower-case
    // UUID>" in `store` with the Markdown (title as fallback), then lists the
    // note in the workspace-index document (deleted false).
    virtual QCoro::Task<std::expected<void, QString>> writeNoteDocument(QString markdown, QString path,
                                                                        QUuid noteID, QString title,
                                                                        QString workspaceID,
                                                                        KivoDocStore& store);
    // Upserts the note (isNote) or canvas entry of the workspace-index
    // document unless it already has this path, title and deleted flag.
    virtual QCoro::Task<std::expected<void, QString>>
    upsertWorkspaceIndexEntry(bool isNote, QString logicalID, QString canonicalPath, QString title,
                              QString workspaceID, KivoDocStore& store, bool deleted);

    // --- Live sync of the open canvas -----------------------------------
    // The sync side's; the default connects nothing and so has nothing to
    // start or stop.
    using TokenProvider = std::function<std::optional<QString>()>;
    using SessionRefresher = std::function<QCoro::Task<>()>;
    virtual void configureSyncAuth(TokenProvider tokenProvider, SessionRefresher sessionRefresher);
    // Starts or restarts live sync of the canvas document (none: no canvas)
    // and the note documents, for the window's canvas state.
    virtual void startLiveSync(std::optional<QString> canvasDocId, QStringList noteDocIds,
                               CanvasState& canvasState, bool forceReconnect);
    virtual void stopLiveSync();
    // Run when sync authentication is blocked and the user should sign in again.
    std::function<void()> onAuthExpiredNeedsReauth;

    // The CRDT workspace the coordinator's documents belong to.
    KivoWorkspaceRuntime& workspace() { return workspace_; }
    const KivoWorkspaceRuntime& workspace() const { return workspace_; }

    // "canvas:<workspace>:<lower-case UUID>" of the canvas file, or none
    // without a file or when it has no identity.
    std::optional<QString> canvasDocId(const std::optional<QUrl>& canvasURL,
                                       const CanvasIdentitySource& identities) const;
    // The note documents the nodes reference, in node order.
    QStringList noteDocIds(const std::vector<NoteNode>& nodes) const;
    // Whether the lists differ as sets of their non-empty members.
    static bool noteDocIdsChanged(const QStringList& a, const QStringList& b);

    static CRDTCoordinator& shared();
    static void setShared(CRDTCoordinator* coordinator);

private:
    KivoWorkspaceRuntime workspace_;
};

} // namespace vorn
