// Discard and restore of note files (undo and redo of a note creation),
// index moves and the file type of a Vault path.

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/DiscardedNote.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Vault/FileReferenceManager.h"

namespace vorn {

std::optional<DiscardedNote> VaultManager::discardNoteFile(const QUrl& given) {
    // Only an entry of the open Vault; a link is removed, never what it leads to.
    const auto checked = detail::checkedRemoval(*this, given);
    if (!checked) {
        VaultLog::warning(
            QStringLiteral("Could not discard ") + detail::lastPathComponent(given) + QStringLiteral(": ") +
            detail::refusedLocationError(
                *this, given,
                VaultError::invalidLocation(QStringLiteral("The item must stay inside the Vault.")))
                .errorDescription());
        return std::nullopt;
    }
    const QUrl url = checked->url;
    if (detail::entryExists(checked->path)) {
        if (auto removed = detail::removeItem(QUrl::fromLocalFile(checked->path)); !removed) {
            VaultLog::warning(QStringLiteral("Could not discard ") + detail::lastPathComponent(url) +
                              QStringLiteral(": ") + removed.error().reason);
            return std::nullopt;
        }
    }
    std::optional<DiscardedNote> result;
    if (const auto& root = vaultPath()) {
        if (auto path = FileReferenceManager::makeVaultRelativePath(url, *root, canvasStorageDirectory())) {
            WorkspaceIndex& index = workspaceIndex();
            if (auto uuid = index.uuid(*path)) {
                if (auto entry = index.entry(*uuid))
                    result = DiscardedNote{*uuid, entry->contentHash};
            }
            (void)index.removeDocuments(*path);
        }
    }
    announceChange();
    return result;
}

bool VaultManager::restoreNoteFile(const QString& text, const QUrl& given,
                                   const std::optional<DiscardedNote>& identity) {
    if (!identity && !ensureNoteIdentityReady(given))
        return false;
    // A note is restored only where a note may live.
    const auto checked = detail::checkedFile(*this, given);
    if (!checked) {
        VaultLog::warning(QStringLiteral("Could not restore ") + detail::lastPathComponent(given));
        return false;
    }
    const QUrl url = checked->url;
    const QUrl parent = detail::parentFolder(QUrl::fromLocalFile(checked->path));
    if (!detail::itemExists(parent))
        if (auto made = detail::createDirectories(parent); !made) // the write below fails the restore
            VaultLog::warning(QStringLiteral("Could not recreate the folder of ") +
                              detail::lastPathComponent(url) + QStringLiteral(": ") +
                              made.error().description());
    const auto bytes = detail::encodeUTF8(text);
    if (!bytes) {
        VaultLog::warning(QStringLiteral("Could not restore ") + detail::lastPathComponent(url));
        return false;
    }
    if (auto written = writeFileAtomically(checked->path, *bytes); !written) {
        VaultLog::warning(QStringLiteral("Could not restore ") + detail::lastPathComponent(url));
        VaultLog::error(QStringLiteral("Failed to write the restored note"), written.error().description());
        return false;
    }
    if (const auto& root = vaultPath()) {
        if (auto path = FileReferenceManager::makeVaultRelativePath(url, *root, canvasStorageDirectory())) {
            const QUuid uuid = identity ? identity->uuid : resolveNoteIdentity(*path, text);
            // The fingerprint of the text actually written, not the one discarded.
            workspaceIndex().recordDocument(uuid, DocumentKind::note, *path,
                                            DocumentIdentity::contentFingerprint(text));
        }
    }
    announceChange();
    return true;
}

void VaultManager::recordMoveInIndex(const QUrl& from, const QUrl& to, bool isDirectory) {
    const auto& root = vaultPath();
    if (!root)
        return;
    const auto storage = canvasStorageDirectory();
    const auto oldPath = FileReferenceManager::makeVaultRelativePath(from, *root, storage);
    const auto newPath = FileReferenceManager::makeVaultRelativePath(to, *root, storage);
    if (!oldPath || !newPath || *oldPath == *newPath)
        return;
    if (isDirectory)
        (void)workspaceIndex().recordFolderMove(*oldPath, *newPath);
    else
        (void)workspaceIndex().recordMove(*oldPath, *newPath);
}

FileType VaultManager::fileType(const QUrl& url) const {
    if (detail::isDirectory(url))
        return FileType::folder;
    return fileTypeFromExtension(detail::pathExtension(url));
}

} // namespace vorn
