// Note content that arrives from sync: written into the note file of its
// identity, following renames made on another device, never over local edits
// or another note's file, always keeping the local front matter.
//
// A note file has local edits when the fingerprint of its text differs from
// the contentHash its identity's index entry holds (the fingerprint the
// application last recorded for it).

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

namespace vorn {

namespace {

// Far beyond any real collision; a bound so a damaged index cannot spin forever.
constexpr int kMaxRecoveryCandidates = 100000;

std::optional<WorkspaceIndexEntry> noteEntry(const WorkspaceIndex& index, const QUuid& identity) {
    auto entry = index.entry(identity);
    if (entry && entry->kind == DocumentKind::note)
        return entry;
    return std::nullopt;
}

VaultError localEditsError(const char* message) {
    return VaultError::operationFailed(QString::fromUtf8(message));
}

} // namespace

std::expected<VaultManager::AppliedRemoteNote, VaultError>
VaultManager::applyRemoteNoteContent(const QString& text, const QUrl& destination, const QUuid& identity) {
    const auto& root = vaultPath();
    if (!root)
        return std::unexpected(VaultError::vaultNotInitialized());
    const QUrl vaultRoot = *root;
    if (auto inside = LocalPathName::validateDestination(destination, {vaultRoot}); !inside)
        return std::unexpected(inside.error());

    WorkspaceIndex& index = workspaceIndex();
    const auto storage = canvasStorageDirectory();
    const auto relative = [&](const QUrl& url) {
        return FileReferenceManager::makeVaultRelativePath(url, vaultRoot, storage);
    };
    const auto path = relative(destination);
    if (!path)
        return std::unexpected(VaultError::invalidPath(detail::localPath(destination)));
    const QString remoteFingerprint = DocumentIdentity::contentFingerprint(text);

    // A local file that reconciliation left waiting for its identity: it is
    // adopted as the remote note when the content agrees, else as a note of its own.
    if (index.pathsAwaitingIdentity().contains(index.normalizedPath(*path)) && !index.uuid(*path) &&
        detail::itemExists(destination)) {
        auto local = detail::readUTF8(destination);
        if (!local)
            return std::unexpected(local.error());
        const QString localFingerprint = DocumentIdentity::contentFingerprint(*local);
        const QUuid adopted = localFingerprint == remoteFingerprint ? identity : QUuid::createUuid();
        index.recordDocument(adopted, DocumentKind::note, *path, localFingerprint);
    }

    QUrl target;
    const auto atPath = index.uuid(*path);
    if (atPath == identity || (!atPath && !detail::itemExists(destination))) {
        target = destination;
    } else if (auto entry = noteEntry(index, identity)) {
        target = PathUtils::resolveVaultRelativePath(entry->path, vaultRoot);
    } else {
        // Another note owns the destination: keep the remote content beside it.
        const QUrl folder = detail::parentFolder(destination);
        const QString base =
            QStringLiteral("Recovered Note ") + identity.toString(QUuid::WithoutBraces).toLower();
        bool found = false;
        for (int n = 1; n <= kMaxRecoveryCandidates && !found; ++n) {
            const QString name =
                n == 1 ? base + QStringLiteral(".md") : QStringLiteral("%1-%2.md").arg(base).arg(n);
            const QUrl candidate = detail::appending(folder, name);
            const auto candidatePath = relative(candidate);
            if (!detail::itemExists(candidate) && candidatePath && !index.uuid(*candidatePath)) {
                target = candidate;
                found = true;
            }
        }
        if (!found)
            return std::unexpected(VaultError::operationFailed(
                QStringLiteral("No free name for the recovered Note in ") + detail::localPath(folder)));
    }
    if (auto inside = LocalPathName::validateDestination(target, {vaultRoot}); !inside)
        return std::unexpected(inside.error());

    // Local edits at the note's own file are never overwritten.
    if (auto entry = noteEntry(index, identity)) {
        const auto targetPath = relative(target);
        if (targetPath && index.uuid(*targetPath) == identity && detail::itemExists(target)) {
            auto local = detail::readUTF8(target);
            if (!local)
                return std::unexpected(local.error());
            if (DocumentIdentity::contentFingerprint(*local) != entry->contentHash)
                return std::unexpected(localEditsError(
                    "The Note has local edits. Sync its content before applying remote content."));
        }
    }

    auto written = applyRemoteNoteRename(text, target, identity);
    if (!written)
        return std::unexpected(written.error());
    return AppliedRemoteNote{target, std::move(*written)};
}

std::expected<QString, VaultError> VaultManager::applyRemoteNoteRename(const QString& text,
                                                                       const QUrl& destination,
                                                                       const std::optional<QUuid>& identity) {
    if (!identity) {
        if (auto ready = ensureNoteIdentityReady(destination); !ready)
            return std::unexpected(ready.error());
    }
    const auto& root = vaultPath();
    if (!root)
        return std::unexpected(VaultError::vaultNotInitialized());
    const QUrl vaultRoot = *root;
    const auto isVaultRoot = [&](const QUrl& url) {
        return PathUtils::standardizedPath(url) == PathUtils::standardizedPath(vaultRoot);
    };
    // Written at exactly the checked place.
    const auto target = detail::checkedFile(*this, destination, {vaultRoot});
    if (!target || isVaultRoot(destination))
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("The remote Note destination must stay inside this Vault.")));

    WorkspaceIndex& index = workspaceIndex();
    const auto storage = canvasStorageDirectory();
    const auto path = FileReferenceManager::makeVaultRelativePath(destination, vaultRoot, storage);
    if (!path)
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("The remote Note destination must stay inside this Vault.")));

    std::optional<QUrl> source;
    std::optional<QString> sourceText;
    if (identity) {
        if (detail::itemExists(destination) && index.uuid(*path) != *identity)
            return std::unexpected(VaultError::operationFailed(
                QStringLiteral("Another Note occupies the remote rename's destination: ") + *path));
        if (auto entry = noteEntry(index, *identity); entry && index.uuid(*path) != *identity) {
            const QUrl location = PathUtils::resolveVaultRelativePath(entry->path, vaultRoot);
            if (!isInsideVault(location) || isVaultRoot(location))
                return std::unexpected(VaultError::operationFailed(
                    QStringLiteral("The remote Note source must stay inside this Vault.")));
            if (detail::itemExists(location)) {
                auto local = detail::readUTF8(location);
                if (!local)
                    return std::unexpected(local.error());
                if (DocumentIdentity::contentFingerprint(*local) != entry->contentHash)
                    return std::unexpected(localEditsError(
                        "The Note has local edits. Sync its content before applying the remote rename."));
                source = location;
                sourceText = std::move(*local);
            }
        }
    }

    const QUrl parent = detail::parentFolder(QUrl::fromLocalFile(target->path));
    if (!detail::itemExists(parent)) {
        if (auto made = detail::createDirectories(parent); !made)
            return std::unexpected(VaultError::operationFailed(made.error().reason));
    }

    // The remote front matter never reaches the file; the local one stays.
    std::optional<QString> localText = sourceText;
    if (!localText && detail::itemExists(QUrl::fromLocalFile(target->path))) {
        auto local = detail::readUTF8(QUrl::fromLocalFile(target->path));
        if (!local)
            return std::unexpected(local.error());
        localText = std::move(*local);
    }
    QString composed = DocumentIdentity::body(text);
    if (localText) {
        if (auto block = DocumentIdentity::frontmatterBlock(*localText))
            composed = *block + composed;
    }

    const auto bytes = detail::encodeUTF8(composed);
    if (!bytes)
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Found invalid encoding")));
    if (auto written = writeFileAtomically(target->path, *bytes); !written)
        return std::unexpected(VaultError::operationFailed(written.error().reason));
    if (source) {
        if (auto removed = detail::removeItem(*source); !removed)
            return std::unexpected(VaultError::operationFailed(removed.error().reason));
    }

    const auto finalPath = FileReferenceManager::makeVaultRelativePath(destination, vaultRoot, storage);
    if (finalPath) {
        const QUuid recorded = identity ? *identity : resolveNoteIdentity(*finalPath, composed);
        index.recordDocument(recorded, DocumentKind::note, *finalPath,
                             DocumentIdentity::contentFingerprint(composed));
    }
    return composed;
}

} // namespace vorn
