#include "Vorn/Vault/Services/detail/FileOperationSupport.h"

#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/PathUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace vorn::detail {

std::vector<QUrl> allowedRoots(const VaultManager& manager) {
    std::vector<QUrl> roots;
    if (const auto& root = manager.vaultPath())
        roots.push_back(*root);
    if (auto storage = manager.canvasStorageDirectory())
        roots.push_back(*storage);
    return roots;
}

QString lastPathComponent(const QUrl& url) {
    const QString path = PathUtils::standardizedPath(url);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString pathExtension(const QUrl& url) {
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString localPath(const QUrl& url) {
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QUrl parentFolder(const QUrl& url) {
    const QString path = PathUtils::standardizedPath(url);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return QUrl::fromLocalFile(slash <= 0 ? QStringLiteral("/") : path.left(slash));
}

QUrl appending(const QUrl& folder, const QString& name) {
    QString path = localPath(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path + name);
}

bool itemExists(const QUrl& url) {
    return QFileInfo::exists(localPath(url));
}

bool isDirectory(const QUrl& url) {
    return QFileInfo(localPath(url)).isDir();
}

std::expected<void, FileError> createDirectories(const QUrl& url) {
    return createLocalFolders(localPath(url));
}

std::expected<void, FileError> moveItem(const QUrl& from, const QUrl& to) {
    const QString destination = localPath(to);
    // rename() would silently replace an existing file or empty folder.
    const QFileInfo existing(destination);
    if (existing.exists() || existing.isSymLink())
        return std::unexpected(FileError{FileError::Operation::moveTo, destination,
                                         QStringLiteral("“%1” already exists.").arg(lastPathComponent(to))});
    return moveLocalItem(localPath(from), destination);
}

std::expected<void, FileError> removeItem(const QUrl& url) {
    return removeLocalItem(localPath(url));
}

std::expected<QString, VaultError> readUTF8(const QUrl& url) {
    QFile file(localPath(url));
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("The file “%1” couldn’t be opened: %2")
                                            .arg(lastPathComponent(url), file.errorString())));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("The file “%1” couldn’t be read: %2")
                                            .arg(lastPathComponent(url), file.errorString())));
    std::optional<QString> text = text::decodeStrictUTF8(bytes);
    if (!text)
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.")
                .arg(lastPathComponent(url))));
    return *std::move(text);
}

std::optional<QByteArray> encodeUTF8(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

QByteArray sha256(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QString resolvedPath(const QUrl& url) {
    return PathUtils::resolvedPath(url).value_or(PathUtils::standardizedPath(url));
}

std::vector<QUrl> linkFreeRoots(const VaultManager& manager) {
    std::vector<QUrl> roots;
    if (auto storage = manager.canvasStorageDirectory())
        roots.push_back(*storage);
    return roots;
}

std::optional<PathUtils::CheckedLocation> checkedFile(const VaultManager& manager, const QUrl& url,
                                                      const std::vector<QUrl>& roots) {
    const std::vector<QUrl> linkFree = linkFreeRoots(manager);
    auto content = PathUtils::checkedLocation(url, roots, PathUtils::LastComponent::followed, linkFree);
    const auto entry = PathUtils::checkedLocation(url, roots, PathUtils::LastComponent::kept, linkFree);
    if (!content || !entry)
        return std::nullopt;
    content->url = entry->url;
    content->root = entry->root;
    return content;
}

std::optional<PathUtils::CheckedLocation> checkedFile(const VaultManager& manager, const QUrl& url) {
    return checkedFile(manager, url, allowedRoots(manager));
}

std::optional<PathUtils::CheckedLocation> checkedItem(const VaultManager& manager, const QUrl& url) {
    return PathUtils::checkedLocation(url, allowedRoots(manager), PathUtils::LastComponent::kept,
                                      linkFreeRoots(manager));
}

VaultError refusedLocationError(const VaultManager& manager, const QUrl& url, VaultError otherwise) {
    const QString name = lastPathComponent(url);
    if (!QFileInfo(localPath(url)).isSymLink())
        return otherwise;
    if (manager.isInCanvasStorage(url))
        return VaultError::invalidLocation(
            QStringLiteral("“%1” is a link in the canvas storage; links there are not followed.").arg(name));
    return VaultError::invalidLocation(
        QStringLiteral("“%1” is a link to a location outside the Vault; it is not followed.").arg(name));
}

std::optional<PathUtils::CheckedLocation> checkedRemoval(const VaultManager& manager, const QUrl& url) {
    return PathUtils::checkedLocation(url, allowedRoots(manager), PathUtils::LastComponent::removed,
                                      linkFreeRoots(manager));
}

bool entryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace vorn::detail
