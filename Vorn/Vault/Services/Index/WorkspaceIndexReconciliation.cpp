// Bringing the workspace index into line with the documents on disk.
//
// A document keeps the identity it had, recognised by these keys in order:
// the identity a canvas declares, the file identity on disk, the
// vault-relative path, the content fingerprint (of a note whose indexed file
// is gone), the identity a note declares when nobody else has it. Only what
// stays unrecognised is minted a new identity, or, for a note when minting
// is off, left awaiting its shared identity. Nothing is written into the
// documents themselves; only the index file is saved.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QDir>
#include <algorithm>

namespace vorn {

namespace {

QUrl indexChildURL(const QUrl& folder, const QString& name) {
    return QUrl::fromLocalFile(QDir(QDir::cleanPath(folder.toLocalFile())).filePath(name));
}

void sortByPath(std::vector<WorkspaceIndex::ScannedDocument>& documents) {
    std::stable_sort(documents.begin(), documents.end(),
                     [](const auto& a, const auto& b) { return pathPrecedes(a.path, b.path); });
}

void sortPaths(std::vector<QString>& paths) {
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return pathPrecedes(a, b); });
}

} // namespace

std::vector<WorkspaceIndex::ScannedDocument> WorkspaceIndex::scanDocuments(const QUrl& vaultRoot,
                                                                           const QUrl& notesUnder,
                                                                           const QUrl& canvasesUnder) const {
    std::vector<ScannedDocument> documents;
    const std::vector<QUrl> noteFiles = VaultIgnoreRules::files(
        notesUnder, {QStringLiteral("md")},
        {indexChildURL(vaultRoot, QString::fromLatin1(FileReferenceManager::canvasesFolder))});
    for (const QUrl& file : noteFiles) {
        // A note file that is a link leading outside the Vault is neither read nor indexed.
        const auto inside = PathUtils::checkedLocation(file, {vaultRoot}, PathUtils::LastComponent::followed);
        if (!inside) {
            VaultLog::warning(QStringLiteral("Skipping a note that links outside the Vault: ") +
                              file.toLocalFile());
            continue;
        }
        auto bytes = fileSystem_->readAll(inside->path);
        if (!bytes) {
            VaultLog::warning(QStringLiteral("Skipping an unreadable note: ") + bytes.error().description());
            continue;
        }
        const auto text = text::decodeStrictUTF8(*bytes);
        if (!text)
            continue;
        const auto path = FileReferenceManager::makeVaultRelativePath(file, vaultRoot);
        if (!path)
            continue;
        documents.push_back({file, *path, DocumentKind::note, DocumentIdentity::uuid(*text),
                             DocumentIdentity::contentFingerprint(*text)});
    }

    std::vector<ScannedDocument> canvases;
    std::optional<VaultError> failure;
    auto canvasFiles = listCanvasStorageFiles(canvasesUnder);
    if (!canvasFiles) {
        failure = canvasFiles.error();
    } else {
        for (const QUrl& file : *canvasFiles) {
            // Only the identity is read, piece by piece: a canvas of any size costs one
            // pass over the bytes before its "id" and a fixed buffer.
            const QString local = file.toLocalFile();
            auto device = fileSystem_->openForReading(local);
            if (!device) {
                failure = toVaultError(device.error());
                break;
            }
            const auto declared = DocumentIdentity::uuidInCanvasJSON(**device);
            if (!declared) {
                failure = toVaultError(FileError{FileError::Operation::read, local, declared.error()});
                break;
            }
            const auto relative = FileReferenceManager::makeVaultRelativePath(file, canvasesUnder);
            if (!relative)
                continue;
            canvases.push_back({file, QString::fromLatin1(FileReferenceManager::canvasesPrefix) + *relative,
                                DocumentKind::canvas, *declared, QString()});
        }
    }
    if (failure) {
        VaultLog::error(QStringLiteral("Canvas scan error. The WorkspaceIndex retains Canvas identities and "
                                       "reconciles Notes"),
                        *failure, VaultLog::Category::vaultManager);
        canvases.clear();
        for (const WorkspaceIndexEntry& entry : entries_) {
            if (entry.kind != DocumentKind::canvas)
                continue;
            canvases.push_back(
                {FileReferenceManager::resolveVaultRelativePath(entry.path, vaultRoot, canvasesUnder),
                 entry.path, DocumentKind::canvas, entry.uuid, entry.contentHash});
        }
    }
    documents.insert(documents.end(), std::make_move_iterator(canvases.begin()),
                     std::make_move_iterator(canvases.end()));
    sortByPath(documents);
    return documents;
}

WorkspaceIndex::ReconciliationScan
WorkspaceIndex::scanForReconciliation(const QUrl& vaultRoot, const std::optional<QUrl>& notesRoot,
                                      const std::optional<QUrl>& canvasesRoot) const {
    ReconciliationScan scan;
    scan.documents =
        scanDocuments(vaultRoot, notesRoot.value_or(vaultRoot),
                      canvasesRoot.value_or(indexChildURL(
                          vaultRoot, QString::fromLatin1(FileReferenceManager::canvasesFolder))));
    QHash<QUuid, int> declaredCounts;
    for (const ScannedDocument& document : scan.documents) {
        if (document.declaredUUID)
            ++declaredCounts[*document.declaredUUID];
    }
    scan.needsReconciliation =
        std::any_of(scan.documents.begin(), scan.documents.end(),
                    [&](const auto& document) { return needsReconciliation(document, declaredCounts); });
    return scan;
}

bool WorkspaceIndex::needsReconciliation(const ScannedDocument& document,
                                         const QHash<QUuid, int>& declaredCounts) const {
    if (document.kind == DocumentKind::canvas)
        return false;
    if (uuid(document.path))
        return false;
    if (relocatedNoteUUID(document.url))
        return false;
    if (!document.declaredUUID)
        return true;
    if (entries_.contains(*document.declaredUUID))
        return true;
    return declaredCounts.value(*document.declaredUUID) != 1;
}

WorkspaceIndex::ReconciliationReport WorkspaceIndex::reconcile(
    const QUrl& vaultRoot, const std::optional<QUrl>& notesRoot, const std::optional<QUrl>& canvasesRoot,
    const std::optional<std::vector<ScannedDocument>>& scannedDocuments, bool mintNoteIdentities) {
    flushPendingSave();
    load(vaultRoot);

    const QUrl canvasFolder = canvasesRoot.value_or(
        indexChildURL(vaultRoot, QString::fromLatin1(FileReferenceManager::canvasesFolder)));
    QHash<QUuid, QString> pathMap;
    QHash<QString, std::vector<QUuid>> indexByFileIdentity;
    for (const WorkspaceIndexEntry& entry : entries_) {
        pathMap.insert(entry.uuid, entry.path);
        if (entry.fileIdentity)
            indexByFileIdentity[*entry.fileIdentity].push_back(entry.uuid);
    }
    pathsAwaitingIdentity_.clear();

    const std::vector<ScannedDocument> documents =
        scannedDocuments ? *scannedDocuments
                         : scanDocuments(vaultRoot, notesRoot.value_or(vaultRoot), canvasFolder);

    // Only locations inside the Vault or its canvas folder are asked for a
    // file identity: fallback documents carry paths from the index file.
    const std::vector<QUrl> roots = {vaultRoot, canvasFolder};
    std::vector<std::optional<QString>> scannedIdentity;
    scannedIdentity.reserve(documents.size());
    QSet<QString> scannedPaths;
    QHash<QString, int> scanFileIdentityCounts;
    for (const ScannedDocument& document : documents) {
        scannedPaths.insert(normalizedPath(document.path));
        std::optional<QString> identity;
        if (PathUtils::resolvedInside(document.url, roots))
            identity = fileIdentity(document.url);
        if (identity)
            ++scanFileIdentityCounts[*identity];
        scannedIdentity.push_back(std::move(identity));
    }

    ReconciliationReport report;
    QHash<QUuid, std::size_t> claims; // identity -> index of the document holding it
    std::vector<std::size_t> remaining;

    // First pass: a canvas's declared identity, then the file identity.
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const ScannedDocument& document = documents[i];
        if (document.kind == DocumentKind::canvas && document.declaredUUID &&
            !claims.contains(*document.declaredUUID)) {
            claims.insert(*document.declaredUUID, i);
            report.matchedByDeclaredIdentity.push_back(document.path);
            continue;
        }
        const auto& identity = scannedIdentity[i];
        if (identity && scanFileIdentityCounts.value(*identity) == 1) {
            const auto group = indexByFileIdentity.constFind(*identity);
            if (group != indexByFileIdentity.constEnd() && group->size() == 1 &&
                !claims.contains(group->front())) {
                const QUuid u = group->front();
                claims.insert(u, i);
                const auto indexedPath = pathMap.constFind(u);
                if (indexedPath != pathMap.constEnd() &&
                    normalizedPath(*indexedPath) == normalizedPath(document.path))
                    report.matchedByPath.push_back(document.path);
                else
                    report.matchedByFileIdentity.push_back(document.path);
                continue;
            }
        }
        remaining.push_back(i);
    }

    // Second pass: the path.
    std::vector<std::size_t> third;
    for (const std::size_t i : remaining) {
        const ScannedDocument& document = documents[i];
        const auto indexed = uuid(document.path);
        if (indexed && !claims.contains(*indexed)) {
            claims.insert(*indexed, i);
            report.matchedByPath.push_back(document.path);
            continue;
        }
        third.push_back(i);
    }

    // Third pass: fingerprint, the note's declared identity, else mint or await.
    QHash<QString, int> hashCounts;
    for (const std::size_t i : third)
        ++hashCounts[documents[i].contentHash];
    for (const std::size_t i : third) {
        const ScannedDocument& document = documents[i];
        if (!document.contentHash.isEmpty() && hashCounts.value(document.contentHash) == 1) {
            std::optional<QUuid> qualified;
            int qualifying = 0;
            for (const QUuid& u : uuidsByContentHash_.value(document.contentHash)) {
                if (claims.contains(u))
                    continue;
                const auto indexedPath = pathMap.constFind(u);
                if (indexedPath == pathMap.constEnd() || scannedPaths.contains(normalizedPath(*indexedPath)))
                    continue;
                qualified = u;
                ++qualifying;
            }
            if (qualifying == 1) {
                claims.insert(*qualified, i);
                report.matchedByFingerprint.push_back(document.path);
                continue;
            }
        }
        if (document.declaredUUID && !claims.contains(*document.declaredUUID) &&
            !entries_.contains(*document.declaredUUID)) {
            claims.insert(*document.declaredUUID, i);
            report.matchedByDeclaredIdentity.push_back(document.path);
            continue;
        }
        if (document.kind == DocumentKind::canvas || mintNoteIdentities) {
            QUuid minted = QUuid::createUuid();
            while (claims.contains(minted))
                minted = QUuid::createUuid();
            claims.insert(minted, i);
            report.minted.push_back(document.path);
        } else {
            pathsAwaitingIdentity_.insert(normalizedPath(document.path));
        }
    }

    // Rebuild from the claims alone: unclaimed entries leave the index.
    entries_.clear();
    uuidByPath_.clear();
    uuidsByContentHash_.clear();
    for (auto it = claims.cbegin(); it != claims.cend(); ++it) {
        const ScannedDocument& document = documents[it.value()];
        WorkspaceIndexEntry entry;
        entry.uuid = it.key();
        entry.kind = document.kind;
        entry.path = document.path;
        entry.contentHash = document.contentHash;
        entry.updatedAtMs = now();
        if (PathUtils::resolvedInside(document.url, roots))
            entry.fileIdentity = fileIdentity(document.url);
        entries_.insert(entry.uuid, entry);
        mapPath(entry.uuid, document.path);
        insertContentHash(document.contentHash, entry.uuid);
    }
    save();

    sortPaths(report.matchedByPath);
    sortPaths(report.matchedByFingerprint);
    sortPaths(report.matchedByFileIdentity);
    sortPaths(report.matchedByDeclaredIdentity);
    sortPaths(report.minted);
    return report;
}

} // namespace vorn
