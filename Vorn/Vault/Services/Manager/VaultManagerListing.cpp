// Storage predicates, the one-level listings of the browser and the
// Vault-wide entry walk.

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

QUrl child(const QUrl& folder, const QString& name) {
    return QUrl::fromLocalFile(detail::localPath(folder) + QLatin1Char('/') + name);
}

// The text after the last "." of a name; none when the dot leads the name.
QString pathExtension(const QString& name) {
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

bool isExistingDirectory(const QUrl& url) {
    const QFileInfo info(detail::localPath(url));
    return info.exists() && info.isDir();
}

// The folder's entry names in a stable order.
std::expected<QStringList, FileError> listFolder(const QUrl& folder, bool includeHidden) {
    auto names = SidecarFileSystem::standard().list(detail::localPath(folder), includeHidden);
    if (names)
        names->sort();
    return names;
}

template <class Row>
void sortRows(std::vector<Row>& rows, SortOption sortBy, bool ascending) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return Row::sortsBefore(a, b, sortBy); });
    if (ascending)
        std::reverse(rows.begin(), rows.end());
}

} // namespace

bool VaultManager::isCanvasStorageRoot(const QUrl& url) const {
    const auto storage = canvasStorageDirectory();
    return storage && PathUtils::pathsAreEqual(url, *storage);
}

bool VaultManager::isInCanvasStorage(const QUrl& url) const {
    const auto storage = canvasStorageDirectory();
    return storage && PathUtils::isPath(url, *storage);
}

bool VaultManager::isInsideVault(const QUrl& url) const {
    if (!vaultPath_)
        return false;
    return PathUtils::resolvedInside(url, {*vaultPath_}).has_value();
}

bool VaultManager::isNoteLocationAllowed(const QUrl& url) const {
    if (!vaultPath_)
        return false;
    const QString root = PathUtils::canonicalVaultPath(*vaultPath_);
    const QString path = PathUtils::canonicalVaultPath(url);
    if (path != root && !path.startsWith(root + QLatin1Char('/')))
        return false;
    return !sectionContains(VaultSection::canvases, url, *vaultPath_);
}

bool VaultManager::isHiddenItem(const QUrl& url) const {
    if (VaultIgnoreRules::skipsDirectory(url))
        return true;
    const QString path = PathUtils::standardizedPath(url);
    if (vaultPath_ && path == PathUtils::standardizedPath(child(*vaultPath_, QStringLiteral("CRDT"))))
        return true;
    if (const auto keyFolder = canvasesDirectory();
        keyFolder && path == PathUtils::standardizedPath(*keyFolder))
        return true;
    if (const auto storage = canvasStorageDirectory();
        storage && path == PathUtils::standardizedPath(*storage))
        return true;
    return false;
}

QCoro::Task<std::expected<std::vector<FileItem>, VaultError>>
VaultManager::loadFiles(std::optional<QUrl> folder, FileType type, SortOption sortBy, bool ascending) {
    QUrl directory;
    if (folder) {
        directory = *folder;
    } else {
        QPointer<VaultManager> self(this);
        auto ready = co_await waitUntilReady();
        if (!ready)
            co_return std::unexpected(ready.error());
        if (!self || !vaultPath_)
            co_return std::unexpected(VaultError::vaultNotInitialized());
        if (type == FileType::canvas) {
            const auto storage = canvasStorageDirectory();
            if (!storage)
                co_return std::unexpected(VaultError::vaultNotInitialized());
            directory = *storage;
        } else {
            directory = *vaultPath_;
        }
    }
    std::vector<FileItem> rows;
    if (!isExistingDirectory(directory))
        co_return rows;
    auto names = listFolder(directory, true);
    if (!names)
        co_return std::unexpected(toVaultError(names.error()));
    for (const QString& name : *names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QUrl url = child(directory, name);
        if (isExistingDirectory(url))
            continue;
        if (type != FileType::other && type != fileTypeFromExtension(pathExtension(name)))
            continue;
        if (auto row = FileItem::fromURL(url))
            rows.push_back(std::move(*row));
    }
    sortRows(rows, sortBy, ascending);
    co_return rows;
}

QCoro::Task<std::expected<std::vector<FolderItem>, VaultError>>
VaultManager::loadFolders(std::optional<QUrl> folder, SortOption sortBy, bool ascending) {
    std::vector<FolderItem> rows;
    const std::optional<QUrl> directory = folder ? folder : vaultPath_;
    if (!directory || !isExistingDirectory(*directory))
        co_return rows;
    auto names = listFolder(*directory, true);
    if (!names)
        co_return std::unexpected(toVaultError(names.error()));
    for (const QString& name : *names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QUrl url = child(*directory, name);
        if (!isExistingDirectory(url) || isHiddenItem(url))
            continue;
        if (auto row = FolderItem::fromURL(url))
            rows.push_back(std::move(*row));
    }
    sortRows(rows, sortBy, ascending);
    co_return rows;
}

QCoro::Task<std::expected<std::vector<VaultEntry>, VaultScanError>>
VaultManager::allVaultFiles(QUrl folder, FileType type, std::stop_token stop) {
    QSet<QString> excluded;
    if (vaultPath_)
        excluded.insert(PathUtils::standardizedPath(child(*vaultPath_, QStringLiteral("CRDT"))));
    if (const auto keyFolder = canvasesDirectory())
        excluded.insert(PathUtils::standardizedPath(*keyFolder));
    if (const auto storage = canvasStorageDirectory())
        excluded.insert(PathUtils::standardizedPath(*storage));
    // The walk gets copies only; it never touches the manager.
    auto future = QtConcurrent::run(
        [folder, type, excluded, stop] { return collectEntries(folder, type, excluded, stop); });
    co_return co_await future;
}

std::expected<std::vector<VaultEntry>, VaultScanError>
VaultManager::collectEntries(const QUrl& under, FileType type, const QSet<QString>& skipping,
                             std::stop_token stop) {
    std::vector<QUrl> stack{under};
    QSet<QString> visited;
    std::vector<VaultEntry> result;
    while (!stack.empty()) {
        const QUrl folder = stack.back();
        stack.pop_back();
        if (stop.stop_requested())
            return std::unexpected(VaultScanError::cancelled());
        const bool isStart = stack.empty() && visited.isEmpty();
        // A folder that is gone (or is no folder) is passed over; only a
        // start folder that cannot be listed fails the walk.
        const QString resolved = QFileInfo(detail::localPath(folder)).canonicalFilePath();
        if (resolved.isEmpty() || visited.contains(resolved))
            continue;
        visited.insert(resolved);
        if (!isExistingDirectory(folder))
            continue;
        auto names = listFolder(folder, false);
        if (!names) {
            if (isStart)
                return std::unexpected(VaultScanError::listingFailed(names.error().description()));
            VaultLog::warning(QStringLiteral("Skipping a folder that cannot be listed: ") +
                              names.error().description());
            continue;
        }
        for (const QString& name : *names) {
            const QUrl url = child(folder, name);
            const QFileInfo info(detail::localPath(url));
            if (info.isDir()) {
                if (VaultIgnoreRules::skipsDirectory(url) ||
                    skipping.contains(PathUtils::standardizedPath(url)))
                    continue;
                auto row = FolderItem::fromURL(url);
                if (!row)
                    continue;
                result.emplace_back(std::move(*row));
                // A linked folder is listed, never entered.
                if (!info.isSymLink())
                    stack.push_back(url);
                continue;
            }
            if (fileTypeFromExtension(pathExtension(name)) != type)
                continue;
            if (auto row = FileItem::fromURL(url))
                result.emplace_back(std::move(*row));
        }
    }
    return result;
}

} // namespace vorn
