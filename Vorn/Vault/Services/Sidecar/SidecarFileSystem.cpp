#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"

#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace vorn {

namespace {

std::unexpected<FileError> sidecarFailure(FileError::Operation operation, const QString& path,
                                          const QString& reason) {
    return std::unexpected(FileError{operation, path, reason});
}

bool itemIsPresent(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::expected<void, FileError> copyOne(const QFileInfo& from, const QString& to) {
    if (from.isSymLink()) {
        QFile target(from.symLinkTarget());
        if (!target.link(to))
            return sidecarFailure(FileError::Operation::copyLink, from.filePath(), target.errorString());
        return {};
    }
    if (from.isDir())
        return detail::createLocalFolders(to);
    QFile source(from.filePath());
    if (!source.copy(to))
        return sidecarFailure(FileError::Operation::copy, from.filePath(), source.errorString());
    return {};
}

} // namespace

SidecarFileSystem& SidecarFileSystem::standard() {
    static SidecarFileSystem fs;
    return fs;
}

bool SidecarFileSystem::exists(const QString& path) const {
    return QFileInfo::exists(path);
}

bool SidecarFileSystem::isDirectory(const QString& path) const {
    return QFileInfo(path).isDir();
}

std::expected<QByteArray, FileError> SidecarFileSystem::readAll(const QString& path) const {
    return detail::readLocalFile(path);
}

std::expected<std::unique_ptr<QIODevice>, FileError>
SidecarFileSystem::openForReading(const QString& path) const {
    if (QFileInfo(path).isDir())
        return sidecarFailure(FileError::Operation::read, path, QStringLiteral("it is a folder"));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return sidecarFailure(FileError::Operation::read, path, file->errorString());
    return file;
}

std::expected<void, FileError> SidecarFileSystem::writeAtomically(const QString& path,
                                                                  const QByteArray& data) const {
    return detail::writeLocalFileAtomically(path, data);
}

std::expected<void, FileError> SidecarFileSystem::createDirectories(const QString& path) const {
    return detail::createLocalFolders(path);
}

std::expected<void, FileError> SidecarFileSystem::copyItem(const QString& from, const QString& to) const {
    const QFileInfo source(from);
    if (!source.exists() && !source.isSymLink())
        return sidecarFailure(FileError::Operation::copy, from, QStringLiteral("no such file"));
    if (itemIsPresent(to))
        return sidecarFailure(FileError::Operation::copyTo, to, QStringLiteral("the item exists"));
    if (auto copied = copyOne(source, to); !copied)
        return copied;
    if (!source.isDir() || source.isSymLink())
        return {};
    // Parents before children: the iterator yields a folder before its content.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        const QString target = QDir(to).filePath(base.relativeFilePath(item.filePath()));
        if (auto copied = copyOne(item, target); !copied)
            return copied;
    }
    return {};
}

std::expected<void, FileError> SidecarFileSystem::moveItem(const QString& from, const QString& to) const {
    if (!itemIsPresent(from))
        return sidecarFailure(FileError::Operation::move, from, QStringLiteral("no such file"));
    if (itemIsPresent(to))
        return sidecarFailure(FileError::Operation::moveTo, to, QStringLiteral("the item exists"));
    return detail::moveLocalItem(from, to);
}

std::expected<void, FileError> SidecarFileSystem::removeItem(const QString& path) const {
    if (!itemIsPresent(path))
        return sidecarFailure(FileError::Operation::remove, path, QStringLiteral("no such file"));
    return detail::removeLocalItem(path);
}

std::expected<QStringList, FileError> SidecarFileSystem::list(const QString& folder,
                                                              bool includeHidden) const {
    const QDir dir(folder);
    if (!dir.exists())
        return sidecarFailure(FileError::Operation::list, folder, QStringLiteral("no such folder"));
    QDir::Filters filters = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden;
    if (!QFileInfo(folder).isReadable())
        return sidecarFailure(FileError::Operation::list, folder, QStringLiteral("permission denied"));
    return dir.entryList(filters, QDir::Unsorted);
}

bool pathPrecedes(const QString& a, const QString& b) {
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace vorn
