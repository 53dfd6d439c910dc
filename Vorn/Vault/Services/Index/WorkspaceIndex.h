#pragma once

// The workspace index: the stable identity (a UUID) of every note and canvas
// of a Vault, found by identity, by vault-relative path and by content hash,
// with each document's kind, path, content hash, time of last change and the
// file identity of its file on disk. An in-memory model persisted as one
// JSON file per Vault.
//
// Invariants kept by every change:
//  - uuidByPath maps the normalised path of every entry to its uuid; one
//    normalised path names at most one document (recording a document at a
//    path evicts any other document indexed there), except for twins: two
//    files whose names the keys compare equal but the volume tells apart
//    (NFC and NFD forms, names a broader case folding joins). A twin keeps
//    its identity and is found under its exact path (a key of a NUL and
//    the path), the other under the normalised key;
//  - every entry with a non-empty content hash is in that hash's set of
//    uuidsByContentHash, and no hash keeps an empty set;
//  - recording a document at a path removes the path from
//    pathsAwaitingIdentity.
// Only the entries are persisted; the two maps are rebuilt at every load and
// pathsAwaitingIdentity lives in memory only.
//
// Path keys (normalizedPath): NFC, then Unicode default case folding when
// the Vault's volume does not tell names apart by case (then NFC again, so
// keys compare under canonical equivalence). Separators, leading or
// trailing "/" and "."/".." segments are kept as written.
//
// The index file (PersistedIndex), written pretty-printed with sorted keys:
//   { "schemaVersion": 1,
//     "vaultRootPath": <standardised Vault root path; written, never read>,
//     "entries": [ WorkspaceIndexEntry..., ascending by the NFC form of
//                  "path", code point by code point ] }
// Every key except an entry's "fileIdentity" is required on reading. The
// frame must decode whole, else the file loads as an empty index, and so
// does any other schema version; entries decode one by one, and one that
// does not (an unknown "kind", a missing key) is logged and left out.
// A store file that exists but was not loaded whole (unreadable, corrupt,
// foreign, or with an entry left out) is copied to
// "<file>.damaged-<yyyyMMddTHHmmssZ>" (UTC; "-2", ... when taken) beside it
// before the first save replaces it; while no copy can be made, nothing is
// saved over it.
//
// Where the file lives: fixedStoreURL when set (a sidecar's "index.json"),
// otherwise "<vaultPathHash>.workspace-index.json" in storeDirectory
// (default "<application support>/VornWorkspaceIndex", the index of a Vault
// without a sidecar).
//
// File identity: "<device>:<inode>:<birth time, seconds since 1970>", the
// seconds as the shortest double text that reads back the same ("….0" when
// integral); absent when any part cannot be read.
//
// Threading: GUI thread only, no locks. Saves are coalesced: any number of
// changes in one turn of the event loop end in one write, made by a queued
// call that dies with the index. Every location built from a stored or
// synced path is checked to lie inside the Vault before the disk is asked
// about it.
//
// The operations are spread over WorkspaceIndex.cpp (model, load, save,
// single documents, seeding), WorkspaceIndexFolders.cpp (folder removal and
// move, file-identity lookups) and WorkspaceIndexReconciliation.cpp (scan and
// reconciliation).

#include "Vorn/Vault/Services/Index/WorkspaceIndexSyncedEntry.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "VornCore/Vault/VaultError.h"
#include "VornCore/Vault/WorkspaceIndexEntry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

namespace vorn {

class WorkspaceIndex : public QObject {
public:
    // One document found on disk by a scan.
    struct ScannedDocument {
        QUrl url;
        QString path; // vault-relative, as the scan made it (not normalised)
        DocumentKind kind = DocumentKind::note;
        std::optional<QUuid> declaredUUID; // a note's "vorn-id", a canvas's root "id"
        QString contentHash;               // a note's fingerprint; empty for a canvas

        friend bool operator==(const ScannedDocument&, const ScannedDocument&) = default;
    };

    // What a reconciliation did, as vault-relative paths, each list in
    // ascending NFC code-point order. A note left awaiting its identity is
    // in no list.
    struct ReconciliationReport {
        std::vector<QString> matchedByPath;
        std::vector<QString> matchedByFingerprint;
        std::vector<QString> matchedByFileIdentity;
        std::vector<QString> matchedByDeclaredIdentity;
        std::vector<QString> minted;

        friend bool operator==(const ReconciliationReport&, const ReconciliationReport&) = default;
    };

    struct ReconciliationScan {
        std::vector<ScannedDocument> documents;
        bool needsReconciliation = false;
    };

    // Milliseconds since 1970; swappable for tests.
    using Clock = std::function<std::int64_t()>;
    // Whether the volume of a folder tells names apart by case; nothing when
    // that cannot be told. Swappable for tests.
    using CaseSensitivityProbe = std::function<std::optional<bool>(const QUrl& folder)>;

    // Empty, case-sensitive, nothing loaded. Creates `storeDirectory` (the
    // default folder when none is given); a failure is ignored.
    explicit WorkspaceIndex(std::optional<QUrl> storeDirectory = std::nullopt,
                            std::optional<QUrl> fixedStoreURL = std::nullopt,
                            const SidecarFileSystem& fileSystem = SidecarFileSystem::standard(),
                            QObject* parent = nullptr);
    ~WorkspaceIndex() override;

    // "<application support>/VornWorkspaceIndex/".
    static QUrl defaultStoreDirectory();

    // --- State -------------------------------------------------------------
    const QHash<QUuid, WorkspaceIndexEntry>& entries() const { return entries_; }
    const QSet<QString>& pathsAwaitingIdentity() const { return pathsAwaitingIdentity_; }
    bool pathsAreCaseSensitive() const { return pathsAreCaseSensitive_; }
    bool hasLoadedPersistedIndex() const { return hasLoadedPersistedIndex_; }
    const std::optional<QUrl>& vaultRoot() const { return vaultRoot_; }
    bool saveScheduled() const { return saveScheduled_; }
    const QUrl& storeDirectory() const { return storeDirectory_; }
    const std::optional<QUrl>& fixedStoreURL() const { return fixedStoreURL_; }
    const SidecarFileSystem& fileSystem() const { return *fileSystem_; }
    // Flush a pending save first, so pending changes reach the old file.
    void setFixedStoreURL(std::optional<QUrl> url) { fixedStoreURL_ = std::move(url); }

    void setClock(Clock clock);
    void setCaseSensitivityProbe(CaseSensitivityProbe probe);
    // The platform's answer: statfs of the folder (FAT, exFAT and the like
    // fold case), else whether the folder's own name in other case is the
    // same file.
    static std::optional<bool> probeCaseSensitivity(const QUrl& folder);

    // --- Loading and saving ------------------------------------------------
    // Replaces the in-memory index with the Vault's index file; never fails
    // (a missing, unreadable or foreign file leaves the index empty, a
    // damaged entry is left out, and the file is untouched). Keeps
    // pathsAwaitingIdentity. Never schedules a save.
    void load(const QUrl& vaultRoot);
    // Writes the whole index to the store URL of vaultRoot; nothing without
    // a vaultRoot; failures are ignored (the next change tries again).
    void save();
    void scheduleSave();
    void flushPendingSave();
    QUrl storeURL(const QUrl& vaultRoot) const;
    // Copies the Vault's per-Vault index file to `destination` unchanged
    // after checking it is a schema-1 index; nothing when there is none.
    // Fails with the read or decode error, or operationFailed
    // "Unsupported WorkspaceIndex schema <n>"; the destination is written
    // only after the check.
    [[nodiscard]] std::expected<void, VaultError> migrateLegacyStore(const QUrl& vaultRoot,
                                                                     const QUrl& destination) const;

    // --- Lookups (change nothing) ------------------------------------------
    std::optional<WorkspaceIndexEntry> entry(const QUuid& uuid) const;
    std::optional<QString> path(const QUuid& uuid) const;
    std::optional<QUuid> uuid(const QString& forPath) const;
    // The one member of the hash's set; nothing for none or several.
    std::optional<QUuid> uniqueUUID(const QString& forContentHash) const;
    static std::optional<QString> fileIdentity(const QUrl& of);
    // "<device>:<file number>:<creation seconds>", as fileIdentity writes it.
    static QString formatFileIdentity(std::uint64_t device, std::uint64_t fileNumber, double createdSeconds);
    bool isEntryPath(const QString& entryPath, const QString& atOrUnder) const;
    QString normalizedPath(const QString& path) const;

    // --- Single-document changes -------------------------------------------
    WorkspaceIndexEntry recordDocument(const QUuid& uuid, DocumentKind kind, const QString& path,
                                       const QString& contentHash);
    void removeDocument(const QUuid& uuid);
    // Moves the one document indexed at exactly `from`; false when none is.
    bool recordMove(const QString& from, const QString& to);
    // Records the synced entries that agree with local knowledge, in the
    // given order (local knowledge always wins; the first of two entries
    // claiming one path keeps it). Entries whose path leaves the Vault are
    // skipped.
    void seedFromSyncedIndex(std::span<const IndexEntryPayload> entries, DocumentKind kind,
                             bool skipUnindexedExistingFiles);

    // --- Folder operations and file-identity lookups ------------------------
    // Removes every entry at or under the path; the identities removed.
    std::vector<QUuid> removeDocuments(const QString& atOrUnder);
    // Re-roots every entry at or under `from` to `to`; the number moved.
    int recordFolderMove(const QString& from, const QString& to);
    // The identity of the one note entry with the file's identity whose
    // indexed file is gone; nothing in every doubtful case.
    std::optional<QUuid> relocatedNoteUUID(const QUrl& forNote) const;
    // The Vault's notes with that file identity, in ascending path order.
    std::vector<QUrl> noteURLs(const QString& withFileIdentity, const QUrl& vaultRoot) const;

    // --- Scan and reconciliation --------------------------------------------
    std::vector<ScannedDocument> scanDocuments(const QUrl& vaultRoot, const QUrl& notesUnder,
                                               const QUrl& canvasesUnder) const;
    // Folders default to the Vault root and "<Vault root>/Canvases".
    ReconciliationScan scanForReconciliation(const QUrl& vaultRoot, const std::optional<QUrl>& notesRoot = {},
                                             const std::optional<QUrl>& canvasesRoot = {}) const;
    ReconciliationReport reconcile(const QUrl& vaultRoot, const std::optional<QUrl>& notesRoot = {},
                                   const std::optional<QUrl>& canvasesRoot = {},
                                   const std::optional<std::vector<ScannedDocument>>& scannedDocuments = {},
                                   bool mintNoteIdentities = true);

private:
    // Removes the document found at the path unless it is `except` or a twin.
    void evictDocument(const QString& atPath, const QUuid& except);
    static QString exactKey(const QString& path);
    // The key of an entry: the normalised one, or its exact one when another
    // document holds the normalised key.
    void mapPath(const QUuid& uuid, const QString& path);
    void unmapPath(const QUuid& uuid, const QString& path);
    // Whether the two paths spell different files that both exist in the Vault.
    bool isTwin(const QString& indexedPath, const QString& path) const;
    void insertContentHash(const QString& hash, const QUuid& uuid);
    void removeContentHash(const QString& hash, const QUuid& uuid);
    std::int64_t now() const;
    // `vaultRoot` + "/" + path, when that lies inside the Vault.
    std::optional<QUrl> locationInVault(const QString& path) const;
    bool needsReconciliation(const ScannedDocument& document, const QHash<QUuid, int>& declaredCounts) const;
    // Before a save over `store`: copies the file the last load could not
    // read whole; false while that cannot be done.
    bool keepUnloadedStore(const QString& store);

    QHash<QUuid, WorkspaceIndexEntry> entries_;
    QHash<QString, QUuid> uuidByPath_;
    QSet<QString> pathsAwaitingIdentity_;
    QHash<QString, QSet<QUuid>> uuidsByContentHash_;
    bool pathsAreCaseSensitive_ = true;
    bool hasLoadedPersistedIndex_ = false;
    std::optional<QUrl> vaultRoot_;
    std::optional<QString> unloadedStore_; // the store file the last load could not read whole
    bool saveScheduled_ = false;
    QUrl storeDirectory_;
    std::optional<QUrl> fixedStoreURL_;
    const SidecarFileSystem* fileSystem_;
    Clock clock_;
    CaseSensitivityProbe caseSensitivityProbe_;
};

std::ostream& operator<<(std::ostream& os, const WorkspaceIndex::ScannedDocument& d);
std::ostream& operator<<(std::ostream& os, const WorkspaceIndex::ReconciliationReport& r);

} // namespace vorn
