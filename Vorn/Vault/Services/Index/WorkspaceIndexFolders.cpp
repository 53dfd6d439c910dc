// Operations of the workspace index over whole folders, and the lookups by
// file identity.

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"

namespace vorn {

std::vector<QUuid> WorkspaceIndex::removeDocuments(const QString& atOrUnder) {
    std::vector<QUuid> selected;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (isEntryPath(it->path, atOrUnder))
            selected.push_back(it.key());
    }
    for (const QUuid& uuid : selected) {
        const WorkspaceIndexEntry removed = entries_.take(uuid);
        unmapPath(uuid, removed.path);
        removeContentHash(removed.contentHash, uuid);
        scheduleSave();
    }
    return selected;
}

namespace {

// The part of `path` behind the folder `folder` it lies at or under: the
// characters after `folder` when the texts agree there, otherwise (a path
// stored in other case or normalisation) everything after as many
// components as the folder has.
QString restAfterFolder(const QString& path, const QString& folder) {
    if (path.startsWith(folder))
        return path.mid(folder.size());
    const qsizetype separators = folder.count(QLatin1Char('/'));
    qsizetype at = -1;
    for (qsizetype i = 0; i <= separators; ++i) {
        at = path.indexOf(QLatin1Char('/'), at + 1);
        if (at < 0)
            return {};
    }
    return path.mid(at);
}

} // namespace

int WorkspaceIndex::recordFolderMove(const QString& from, const QString& to) {
    std::vector<QUuid> selected;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (isEntryPath(it->path, from))
            selected.push_back(it.key());
    }
    const QSet<QUuid> moving(selected.begin(), selected.end());
    // All old keys go first: a moved entry may land on the old path of another
    // moved entry ("a" to "a/a" turns "a/x" into "a/a/x"), and removing keys
    // one by one would then drop a key just written.
    for (const QUuid& uuid : selected)
        unmapPath(uuid, entries_.value(uuid).path);
    for (const QUuid& uuid : selected) {
        if (!entries_.contains(uuid))
            continue;
        const QString newPath = to + restAfterFolder(entries_.value(uuid).path, from);
        if (const auto other = this->uuid(newPath);
            other && !moving.contains(*other) && !isTwin(entries_.value(*other).path, newPath))
            removeDocument(*other);
        WorkspaceIndexEntry& entry = entries_[uuid];
        entry.path = newPath;
        entry.updatedAtMs = now();
        mapPath(uuid, newPath);
    }
    if (!selected.empty())
        scheduleSave();
    return static_cast<int>(selected.size());
}

std::optional<QUuid> WorkspaceIndex::relocatedNoteUUID(const QUrl& forNote) const {
    if (!vaultRoot_)
        return std::nullopt;
    const auto identity = fileIdentity(forNote);
    if (!identity)
        return std::nullopt;
    const WorkspaceIndexEntry* match = nullptr;
    for (const WorkspaceIndexEntry& entry : entries_) {
        if (entry.kind != DocumentKind::note || entry.fileIdentity != identity)
            continue;
        if (match)
            return std::nullopt;
        match = &entry;
    }
    if (!match)
        return std::nullopt;
    // A stored path that leaves the Vault is doubtful as well.
    const auto indexedLocation = locationInVault(match->path);
    if (!indexedLocation || fileSystem_->exists(indexedLocation->toLocalFile()))
        return std::nullopt;
    return match->uuid;
}

std::vector<QUrl> WorkspaceIndex::noteURLs(const QString& withFileIdentity, const QUrl& vaultRoot) const {
    std::vector<QUrl> urls;
    for (const ScannedDocument& document : scanForReconciliation(vaultRoot).documents) {
        if (document.kind == DocumentKind::note && fileIdentity(document.url) == withFileIdentity)
            urls.push_back(document.url);
    }
    return urls;
}

} // namespace vorn
