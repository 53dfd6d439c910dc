#pragma once

// The application's file layer for the one Vault that is open.
//
// The manager publishes the open Vault's state to the user interface (each
// published property is a getter plus a change signal), keeps the objects of
// the open Vault (its sidecar, the sidecar store, the workspace index, the
// digests of note files it wrote itself, a cache of canvas titles) and
// derives the Vault's fixed paths:
//   key folder        <vaultPath>/Canvases         (generated outlines)
//   canvas storage    <sidecar directory>/Canvases (the canvas documents)
//   sidecar record    <sidecar directory>/record.json
//   workspace index   <sidecar directory>/index.json
//   seed marker       <sidecar directory>/workspace-index-seed-pending
//
// Threading: a QObject of the GUI thread; every member is called there. A
// canvas save hands the encoding and the writes to a worker of its own,
// with copies of what they need.
// Coroutines run on the Qt event loop and check state again after each
// suspension point. Failures are `VaultError` values; operations that fail
// after the Vault opened also store the error in `lastError`.
//
// Ownership: the workspace index is the caller's and must outlive the
// manager. The application's manager is given its Sidecar store; any other
// instance owns a sidecar store in "<index store directory>/Sidecars". The
// reference rewriter and the cloud side of a canvas deletion are set by the
// owner (`setReferenceIntegrity`, `setCanvasDeletionSync`) and outlive the
// manager; without them the references stay as they are and a deleted
// canvas stays on the server.
//
// The member functions are spread over several files by topic:
// VaultManager.cpp (published state, paths, readiness, file writes, note
// content, reset), VaultManagerSidecar.cpp (construction, sidecar record,
// outline repair), VaultManagerInitialize.cpp, VaultManagerListing.cpp,
// VaultManagerCanvas.cpp (canvas writer and reader), VaultManagerOutline.cpp,
// VaultManagerCanvasTitles.cpp, and the file-operation files named in their
// section below. What opening a Vault and saving notes ask of the CRDT side
// goes through CRDTCoordinator.

#include "Vorn/Vault/Services/Manager/DiscardedNote.h"
#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultScanError.h"
#include "Vorn/Vault/Services/Sidecar/KivoDocStore.h"
#include "Vorn/Vault/Services/detail/FileError.h"
#include "Vorn/sync/CanvasIdentitySource.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Vault/VaultError.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>
#include <vector>

namespace vorn {

class CanvasDeletionCloudSyncService;
class StoredCanvasForms;
class WorkspaceIndex;
class VaultSidecarStore;
struct VaultSidecar;
struct VaultSidecarRecord;

// The values a user gives when creating a new Vault.
struct VaultCreation {
    bool syncEnabled = true;
    std::optional<QString> displayName;

    friend bool operator==(const VaultCreation&, const VaultCreation&) = default;
};

// What `loadCanvas` returns: the live model's shapes of a canvas document.
// Diagram primitives and the title are read separately.
struct LoadedCanvas {
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    std::vector<Excerpt> annotationAnchors;
    CanvasMarks marks;
    std::vector<InkStroke> inkStrokes;
    std::vector<DiagramPrimitive> diagramPrimitives;
    // Whether the stored nodes hold a portal in a stale form (StalePortalCheck.h).
    bool holdsStalePortal = false;
    // Set when the canvas needed a rewrite on opening (a format migration,
    // the undo of unconfirmed drops) that could not be written: it is shown
    // as read, the file keeps its old form, and nothing may save it.
    std::optional<QString> readOnlyReason;
};

// One save of a whole canvas, in the live model's shapes: taken by value on
// the GUI thread, so that the worker encoding and writing it shares nothing
// with the live model. `inkStrokes` absent keeps no ink; `title` absent keeps
// the file's title.
struct CanvasSaveRequest {
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    std::vector<DiagramPrimitive> diagramPrimitives;
    std::vector<Excerpt> annotationAnchors;
    CanvasMarks marks;
    std::optional<std::vector<InkStroke>> inkStrokes;
    std::optional<QString> title;
    QUrl to;
};

// Writes bytes to a file so that the old content stays whole when the write
// fails (QSaveFile: a temporary file beside the target, then a rename).
// Tests swap it to inject failures.
using AtomicFileWriter =
    std::function<std::expected<void, FileError>(const QString& path, const QByteArray& data)>;

class VaultManager : public QObject, public CanvasIdentitySource {
    Q_OBJECT

public:
    enum class VaultOrigin { sandbox, userSelectedFolder };
    Q_ENUM(VaultOrigin)

    // What a manager is to the application. The application's own manager
    // (`application`) keeps its Sidecar records in the application's store,
    // hands an opened Vault to the CRDT side (configure, seed) and is the one
    // whose Vault the cloud canvas catalog follows. Any other (`standalone`:
    // tests, tools) keeps its records under its index's store folder and
    // leaves the CRDT side alone.
    enum class Role { standalone, application };

    explicit VaultManager(WorkspaceIndex& workspaceIndex, QObject* parent = nullptr);
    // The application's manager over its index and Sidecar store.
    VaultManager(WorkspaceIndex& workspaceIndex, VaultSidecarStore& sidecarStore, QObject* parent = nullptr);
    ~VaultManager() override;
    VaultManager(const VaultManager&) = delete;
    VaultManager& operator=(const VaultManager&) = delete;

    // The process-wide manager, made on first use over an index and a
    // Sidecar store of the default folders.
    static VaultManager& shared();
    Role role() const { return role_; }

    // The rewriter of the canvas references to a renamed, moved or deleted
    // note, and the server side of a deleted canvas (null: none).
    void setReferenceIntegrity(ReferenceIntegrity* rewriter) {
        referenceIntegrity_ = rewriter ? rewriter : &unchangedReferences_;
    }
    void setCanvasDeletionSync(CanvasDeletionCloudSyncService* service) { canvasDeletionSync_ = service; }
    // The CRDT document store a Vault's legacy documents move through when
    // its Sidecar is made (null: the base store, which copies them as they
    // are).
    void setKivoDocStore(KivoDocStore* store) { kivoDocStore_ = store ? store : &copyingDocStore_; }

    // --- Published state -------------------------------------------------
    bool isInitialized() const { return isInitialized_; }
    bool isValid() const { return isValid_; }
    // The Vault's root folder as the caller passed it to `initialize`.
    const std::optional<QUrl>& vaultPath() const { return vaultPath_; }
    const std::optional<VaultError>& lastError() const { return lastError_; }
    bool isLoadingFiles() const { return isLoadingFiles_; }
    VaultOrigin vaultOrigin() const { return vaultOrigin_; }
    bool hasAccountNameConflict() const { return hasAccountNameConflict_; }

    // Stores an error of a failed Vault operation for the user interface.
    void setLastError(std::optional<VaultError> error);

    // --- Objects of the open Vault (not published) ------------------------
    WorkspaceIndex& workspaceIndex() const { return workspaceIndex_; }
    VaultSidecarStore& sidecarStore() const { return *sidecarStore_; }
    // Null while no Vault is open.
    const VaultSidecar* sidecar() const { return sidecar_.get(); }
    void setSidecar(const VaultSidecar& sidecar);
    void clearSidecar();

    // Normalised note path -> SHA-256 digest of the text this application
    // last wrote there, so the change monitor can tell its own writes.
    QHash<QString, QByteArray>& managedNoteWriteDigests() { return managedNoteWriteDigests_; }
    const QHash<QString, QByteArray>& managedNoteWriteDigests() const { return managedNoteWriteDigests_; }

    struct CachedCanvasTitle {
        std::optional<QDateTime> mtime;
        std::optional<QString> title;
    };
    // Standardised canvas file path -> title read at that modification date.
    QHash<QString, CachedCanvasTitle>& canvasTitleCache() { return canvasTitleCache_; }

    // The writer of every Vault file this manager replaces. Defaults to QSaveFile.
    void setAtomicFileWriter(AtomicFileWriter writer);
    [[nodiscard]] std::expected<void, FileError> writeFileAtomically(const QString& path,
                                                                     const QByteArray& data) const;
    // The same write on a worker thread, so that a slow disk never holds the
    // GUI thread; await the future (it finishes once, with the write's result).
    QFuture<std::expected<void, FileError>> writeFileAtomicallyInBackground(const QString& path,
                                                                            const QByteArray& data) const;

    // --- Paths -----------------------------------------------------------
    // <vaultPath>/Canvases; absent without a Vault. Independent of the sidecar.
    std::optional<QUrl> canvasesDirectory() const;
    // The open Vault's sidecar directory; absent without a sidecar.
    std::optional<QUrl> sidecarDirectory() const;
    // <sidecar directory>/Canvases; absent without a sidecar.
    std::optional<QUrl> canvasStorageDirectory() const;

    // --- Sidecar record --------------------------------------------------
    // A picked folder whose record has not been disclosed; never a sandbox Vault.
    bool needsSyncDisclosure() const;
    [[nodiscard]] std::expected<void, VaultError> markSyncDisclosed();
    // Stored unchanged (no trimming); clears hasAccountNameConflict.
    [[nodiscard]] std::expected<void, VaultError> setDisplayName(const QString& displayName);
    [[nodiscard]] std::expected<void, VaultError> setSyncEnabled(bool syncEnabled);
    // Writes the outline of every stored canvas that has none; returns the
    // canvases whose outline write failed. Fails when the storage cannot be listed.
    [[nodiscard]] std::expected<std::vector<QUrl>, VaultError> writeMissingOutlines();
    // The vault-relative paths another Vault's sidecar index records, without
    // opening that Vault. Empty for a missing or damaged record.
    std::vector<QString> sidecarIndexedPaths(const QUuid& vaultID) const;

    // --- Opening ---------------------------------------------------------
    QCoro::Task<std::expected<void, VaultError>> initialize(QUrl vaultRoot, VaultOrigin origin,
                                                            std::optional<QUuid> vaultID,
                                                            std::optional<VaultCreation> creation);

    // --- Readiness, file writes, note content, reset ---------------------
    // Returns once isInitialized; the stored error when the opening failed;
    // vaultNotInitialized after more than 5 s. Polls every 100 ms.
    QCoro::Task<std::expected<void, VaultError>> waitUntilReady();
    // Tests shorten the readiness wait; the defaults are 100 ms and 5 s.
    void setReadinessPolling(std::chrono::milliseconds interval, std::chrono::milliseconds timeout);
    // Creates the canvas storage folder and sets isValid.
    QCoro::Task<std::expected<void, VaultError>> ensureCanvasesDirectory();
    // Replaces one text file of the Vault in UTF-8, atomically. Like every
    // file operation of the manager it acts only inside the Vault or its
    // canvas storage once links are resolved (FileOperationSupport.h's
    // check); anything else is refused with invalidLocation.
    QCoro::Task<std::expected<void, VaultError>> updateFile(QUrl url, QString content);
    // Writes a file-backed node's Markdown to its note and publishes it.
    QCoro::Task<std::expected<void, VaultError>> saveNodeContent(NoteNode node);
    void reset();

    // --- Storage predicates and listing -----------------------------------
    bool isCanvasStorageRoot(const QUrl& url) const;
    bool isInCanvasStorage(const QUrl& url) const;
    bool isInsideVault(const QUrl& url) const;
    bool isNoteLocationAllowed(const QUrl& url) const;
    bool isHiddenItem(const QUrl& url) const;
    // Files of one type directly in `folder` (or, absent, the Vault root; the
    // canvas storage for `canvas`). `other` lists files of every type.
    QCoro::Task<std::expected<std::vector<FileItem>, VaultError>>
    loadFiles(std::optional<QUrl> folder, FileType type, SortOption sortBy = SortOption::name,
              bool ascending = true);
    QCoro::Task<std::expected<std::vector<FolderItem>, VaultError>>
    loadFolders(std::optional<QUrl> folder, SortOption sortBy = SortOption::name, bool ascending = true);
    // Every folder and every file of `type` below `folder`, off the GUI thread.
    // Requesting a stop through `stop` ends the walk with VaultScanError::cancelled.
    QCoro::Task<std::expected<std::vector<VaultEntry>, VaultScanError>>
    allVaultFiles(QUrl folder, FileType type, std::stop_token stop = {});
    // Creates a new file (refuses an existing one) after the Vault is ready.
    QCoro::Task<std::expected<void, VaultError>> createFile(QUrl url, QByteArray content);

    // --- Canvas documents ------------------------------------------------
    // Encodes the canvas, merges it into the stored file, writes it and its
    // outline on a worker; the index entry, the cached title and the log
    // follow on this thread. Saves run one after another in the order they
    // were started, so a file never receives an older state after a newer one.
    QCoro::Task<std::expected<void, VaultError>> saveCanvas(CanvasSaveRequest request);
    [[nodiscard]] std::expected<LoadedCanvas, VaultError> loadCanvas(const QUrl& from,
                                                                     bool recoverPendingDrops);
    [[nodiscard]] std::expected<std::vector<DiagramPrimitive>, VaultError>
    loadDiagramPrimitives(const QUrl& from);

    // --- Canvas outlines -------------------------------------------------
    // The outline location of a canvas document in the key folder, or absent.
    std::optional<QUrl> outlineURL(const QUrl& canvasURL) const;
    [[nodiscard]] std::expected<void, VaultError>
    writeOutline(const QUrl& canvasURL, const QUuid& canvasID, const std::optional<QString>& title,
                 const std::vector<NoteNode>& nodes, const std::vector<Link>& links,
                 const std::vector<DiagramPrimitive>& diagramPrimitives, const std::vector<Excerpt>& excerpts,
                 const CanvasMarks& marks, const std::vector<InkStroke>& inkStrokes);
    // Reads the stored document and writes its outline.
    [[nodiscard]] std::expected<void, VaultError> writeOutline(const QUrl& canvasURL);
    // An outline write prepared on this thread, for `writeOutlineFile` on any thread.
    struct OutlineJob {
        QUrl outline;
        QUrl keyFolder;
        QUrl vaultRoot;
        QString canvasTitle;
        std::map<QUuid, QString> noteTitles;
    };
    // Absent where the canvas has no outline.
    std::optional<OutlineJob> outlineJob(const QUrl& canvasURL, const std::optional<QString>& title,
                                         const std::vector<Excerpt>& excerpts) const;
    struct OutlineWrite {
        std::optional<QString> skipped; // why nothing was written, logged as a warning
        std::optional<VaultError> failure;
    };
    // Touches no manager state; `writer` as setAtomicFileWriter takes it (empty: QSaveFile).
    static OutlineWrite writeOutlineFile(const OutlineJob& job, const QUuid& canvasID,
                                         const std::vector<NoteNode>& nodes, const std::vector<Link>& links,
                                         const std::vector<DiagramPrimitive>& diagramPrimitives,
                                         const std::vector<Excerpt>& excerpts, const CanvasMarks& marks,
                                         const std::vector<InkStroke>& inkStrokes,
                                         const AtomicFileWriter& writer);
    void removeOutline(const QUrl& canvasURL);
    void relocateOutlines(const QUrl& from, const QUrl& to);

    // --- Canvas titles and listing ---------------------------------------
    std::optional<QString> canvasTitle(const QUrl& canvasURL);
    QCoro::Task<QHash<QUrl, std::optional<QString>>> canvasTitles(std::vector<QUrl> canvasURLs);
    QCoro::Task<std::expected<void, VaultError>> renameCanvasTitle(QString title, QUrl canvasURL);
    std::optional<QUrl> canvasFileURL(const QString& name) const;
    QCoro::Task<std::expected<std::vector<QUrl>, VaultError>> listCanvasFiles();
    QCoro::Task<std::expected<std::vector<QUrl>, VaultError>> listNoteFiles();
    // The modification date and stored title of a canvas file, read without
    // decoding nodes or ink. Any thread.
    static std::pair<std::optional<QDateTime>, std::optional<QString>> readCanvasTitle(const QUrl& canvasURL);
    // Caches the title of a canvas just decoded whole, so that asking for it
    // reads the file no second time.
    void rememberCanvasTitle(const QUrl& canvasURL, const std::optional<QString>& storedTitle);

    // The depth-first walk behind allVaultFiles: folders (except ignored and
    // `skipping` ones, compared as standardised paths) and files of `type`
    // below `under`, in discovery order. Any thread; touches no manager state.
    static std::expected<std::vector<VaultEntry>, VaultScanError>
    collectEntries(const QUrl& under, FileType type, const QSet<QString>& skipping,
                   std::stop_token stop = {});

    // File operations: rename, move, delete, discard, creation, note identity, remote content, bootstrap
    //
    // Every operation that changes files logs "🚀 Starting: <label>", waits
    // for the Vault (waitUntilReady), and on failure stores the error in
    // lastError and returns it. `canvasState` is the open canvas or null
    // (Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h); it may close while the
    // operation suspends. The manager must outlive the operations it runs.

    // Creation (VaultManagerCreation.cpp). The text form refuses text that is
    // not valid UTF-8 before it starts (no log entry, lastError untouched).
    QCoro::Task<std::expected<void, VaultError>> createFile(QUrl url, QString content);
    QCoro::Task<std::expected<void, VaultError>> createFolder(QUrl url);

    // Rename, move, delete (VaultManagerRename.cpp). Deletion is permanent.
    // Index, outline, excerpt, reference-rewrite and cloud follow-ups never
    // fail an operation once the file system changed.
    QCoro::Task<std::expected<QUrl, VaultError>> renameItem(QUrl from, QUrl to, bool triggerSmartRefactor,
                                                            class CanvasStateAccess* canvasState = nullptr);
    // `to` is a folder (existing, or missing without extension) or the full
    // destination; returns the destination used.
    QCoro::Task<std::expected<QUrl, VaultError>> moveItem(QUrl from, QUrl to, bool triggerSmartRefactor,
                                                          class CanvasStateAccess* canvasState = nullptr);
    QCoro::Task<std::expected<void, VaultError>> deleteItem(QUrl url, bool triggerSmartRefactor,
                                                            class CanvasStateAccess* canvasState = nullptr);

    // Discard and restore of note files, index moves, file type
    // (VaultManagerDiscard.cpp).
    // Removes the note file (a link: the link alone) and its index entries;
    // the identity it had. Nothing outside the Vault is removed.
    std::optional<DiscardedNote> discardNoteFile(const QUrl& url);
    // Writes the text back atomically and records it under `identity` (or a
    // settled one); false when nothing was written.
    bool restoreNoteFile(const QString& text, const QUrl& url, const std::optional<DiscardedNote>& identity);
    void recordMoveInIndex(const QUrl& from, const QUrl& to, bool isDirectory);
    // An existing directory is `folder`; otherwise by extension (also for a
    // path where nothing exists yet).
    FileType fileType(const QUrl& url) const;

    // Note identity and note content (VaultManagerNoteIdentity.cpp).
    struct NoteContent {
        QUuid identity;
        QString text;
    };
    // The existing file of an indexed identity of that kind, or absent.
    std::optional<QUrl> canvasURL(const QUuid& identity) const;
    std::optional<QUrl> noteURL(const QUuid& identity) const;
    // Never mints one: operationFailed "Canvas identity is missing for <path>".
    [[nodiscard]] std::expected<QUuid, VaultError> canvasIdentity(const QUrl& canvasURL) const override;
    // Reads the note and records its path and fingerprint under its settled
    // identity; a note outside the Vault or behind a link leading outside is refused.
    [[nodiscard]] std::expected<NoteContent, VaultError> readNoteContent(const QUrl& url,
                                                                         const QUrl& vaultRoot);
    // Creates the file (no front matter added) and records it; returns its identity.
    QCoro::Task<std::expected<QUuid, VaultError>> createNote(QUrl url, QString content,
                                                             std::optional<QUuid> identity);
    // The identity a note about to be created at `url` takes; records nothing.
    QUuid registerCreatedNote(const std::optional<QUuid>& identity, const QUrl& url) const;
    // Keeps the file's front matter when `text` has none; remembers the
    // digest of what it wrote; returns the text as written.
    QCoro::Task<std::expected<QString, VaultError>> writeNoteContent(QString text, QUrl url);
    // Whether `text` is exactly what this manager last wrote to `url`.
    bool isOwnNoteWrite(const QString& text, const QUrl& url) const;
    // operationFailed while the note's path awaits its shared identity.
    [[nodiscard]] std::expected<void, VaultError> ensureNoteIdentityReady(const QUrl& url) const;
    // By path, by file identity, by content, else a new UUID; records nothing.
    QUuid resolveNoteIdentity(const QString& path, const QString& content) const;
    // The identity of the one indexed note with this fingerprint whose file is gone.
    std::optional<QUuid> matchNoteIdentityByContent(const QString& text) const;
    // The identity indexed at `path` when its entry is of `kind`, a
    // DocumentKind (a template only so that this header needs no index types;
    // instantiated for DocumentKind in VaultManagerNoteIdentity.cpp).
    template <typename Kind>
    std::optional<QUuid> noteIdentityByPath(Kind kind, const QString& path) const;

    // Remote note content (VaultManagerRemoteNotes.cpp).
    struct AppliedRemoteNote {
        QUrl url;
        QString text;
    };
    // Writes synced note content for `identity`, following remote renames,
    // refusing to overwrite local edits or another note's file, keeping the
    // local front matter.
    [[nodiscard]] std::expected<AppliedRemoteNote, VaultError>
    applyRemoteNoteContent(const QString& text, const QUrl& destination, const QUuid& identity);
    [[nodiscard]] std::expected<QString, VaultError>
    applyRemoteNoteRename(const QString& text, const QUrl& destination, const std::optional<QUuid>& identity);

    // CRDT import of a syncing Vault (VaultManagerBootstrap.cpp).
    QCoro::Task<> bootstrapCRDTIfNeeded();
    // End of file operations

signals:
    void isInitializedChanged(bool isInitialized);
    void isValidChanged(bool isValid);
    void vaultPathChanged(const std::optional<QUrl>& vaultPath);
    void lastErrorChanged(const std::optional<VaultError>& lastError);
    void isLoadingFilesChanged(bool isLoadingFiles);
    void vaultOriginChanged(vorn::VaultManager::VaultOrigin vaultOrigin);
    void hasAccountNameConflictChanged(bool hasAccountNameConflict);
    // The Vault's files changed; views bound to the manager reload.
    void objectWillChange();

private:
    void setIsInitialized(bool value);
    void setIsValid(bool value);
    void setVaultPath(std::optional<QUrl> value);
    void setIsLoadingFiles(bool value);
    void setVaultOrigin(VaultOrigin value);
    void setHasAccountNameConflict(bool value);
    // Posts objectWillChange from the event loop (not from inside the caller).
    void announceChange();
    // A file operation's failure: published as the last error and returned.
    std::unexpected<VaultError> failed(VaultError error);
    // The same, logged first with `message`.
    std::unexpected<VaultError> failedLogging(const QString& message, VaultError error);
    // Returns once every canvas save started so far has written its files.
    QCoro::Task<> canvasWritesSettled();
    // Fills the file-backed nodes of a loaded canvas with their notes' text.
    void hydrateFileBackedNodes(std::vector<NoteNode>& nodes);
    // Writes a canvas back after its pending drops were undone.
    [[nodiscard]] std::expected<void, VaultLog::ErrorInfo> persistRecoveredCanvas(const QUrl& url,
                                                                                  const LoadedCanvas& canvas);
    // Writes a changed copy of the sidecar record and installs the result.
    [[nodiscard]] std::expected<void, VaultError>
    updateSidecarRecord(const std::function<void(VaultSidecarRecord&)>& change);

    bool isInitialized_ = false;
    bool isValid_ = false;
    std::optional<QUrl> vaultPath_;
    std::optional<VaultError> lastError_;
    bool isLoadingFiles_ = false;
    VaultOrigin vaultOrigin_ = VaultOrigin::sandbox;
    WorkspaceIndex& workspaceIndex_;
    Role role_ = Role::standalone;
    std::unique_ptr<VaultSidecarStore> ownedSidecarStore_;
    VaultSidecarStore* sidecarStore_ = nullptr;
    std::unique_ptr<VaultSidecar> sidecar_;
    QHash<QString, QByteArray> managedNoteWriteDigests_;
    bool hasAccountNameConflict_ = false;
    QHash<QString, CachedCanvasTitle> canvasTitleCache_;
    // What the next save into each canvas file opened or written last needs of it.
    std::unique_ptr<StoredCanvasForms> storedCanvasForms_;
    // The base rewriter answers every path unchanged.
    ReferenceIntegrity unchangedReferences_;
    ReferenceIntegrity* referenceIntegrity_ = &unchangedReferences_;
    CanvasDeletionCloudSyncService* canvasDeletionSync_ = nullptr;
    KivoDocStore copyingDocStore_;
    KivoDocStore* kivoDocStore_ = &copyingDocStore_;
    AtomicFileWriter atomicFileWriter_;
    std::chrono::milliseconds readinessInterval_{100};
    std::chrono::milliseconds readinessTimeout_{5000};
    // The worker of the canvas save started last (none before the first).
    QFuture<void> lastCanvasWrite_;
};

} // namespace vorn
