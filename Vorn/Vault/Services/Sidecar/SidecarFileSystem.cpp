#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace vorn {

namespace {

QString failure(const QString& what, const QString& path, const QString& reason) {
    return what + QStringLiteral(" \u201C") + path + QStringLiteral("\u201D: ") + reason;
}

bool itemIsPresent(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::expected<void, QString> copyOne(const QFileInfo& from, const QString& to) {
    if (from.isSymLink()) {
        if (!QFile::link(from.symLinkTarget(), to))
            return std::unexpected(failure(QStringLiteral("Cannot copy the link"), from.filePath(),
                                           QStringLiteral("the link could not be made")));
        return {};
    }
    if (from.isDir()) {
        if (!QDir().mkpath(to))
            return std::unexpected(
                failure(QStringLiteral("Cannot create the folder"), to, QStringLiteral("mkdir failed")));
        return {};
    }
    QFile source(from.filePath());
    if (!source.copy(to))
        return std::unexpected(failure(QStringLiteral("Cannot copy"), from.filePath(), source.errorString()));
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

std::expected<QByteArray, QString> SidecarFileSystem::readAll(const QString& path) const {
    QFile file(path);
    if (QFileInfo(path).isDir())
        return std::unexpected(
            failure(QStringLiteral("Cannot read"), path, QStringLiteral("it is a folder")));
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(failure(QStringLiteral("Cannot read"), path, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(failure(QStringLiteral("Cannot read"), path, file.errorString()));
    return data;
}

std::expected<void, QString> SidecarFileSystem::writeAtomically(const QString& path,
                                                                const QByteArray& data) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, file.errorString()));
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, reason));
    }
    if (!file.commit())
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, file.errorString()));
    return {};
}

std::expected<void, QString> SidecarFileSystem::createDirectories(const QString& path) const {
    if (QFileInfo(path).isDir())
        return {};
    if (!QDir().mkpath(path))
        return std::unexpected(failure(QStringLiteral("Cannot create the folder"), path,
                                       itemIsPresent(path)
                                           ? QStringLiteral("a file is in the way")
                                           : QStringLiteral("permission denied or no space")));
    return {};
}

std::expected<void, QString> SidecarFileSystem::copyItem(const QString& from, const QString& to) const {
    const QFileInfo source(from);
    if (!source.exists() && !source.isSymLink())
        return std::unexpected(failure(QStringLiteral("Cannot copy"), from, QStringLiteral("no such file")));
    if (itemIsPresent(to))
        return std::unexpected(
            failure(QStringLiteral("Cannot copy to"), to, QStringLiteral("the item exists")));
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

std::expected<void, QString> SidecarFileSystem::moveItem(const QString& from, const QString& to) const {
    if (!itemIsPresent(from))
        return std::unexpected(failure(QStringLiteral("Cannot move"), from, QStringLiteral("no such file")));
    if (itemIsPresent(to))
        return std::unexpected(
            failure(QStringLiteral("Cannot move to"), to, QStringLiteral("the item exists")));
    if (!QDir().rename(from, to))
        return std::unexpected(failure(QStringLiteral("Cannot move"), from, QStringLiteral("rename failed")));
    return {};
}

std::expected<void, QString> SidecarFileSystem::removeItem(const QString& path) const {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::unexpected(
            failure(QStringLiteral("Cannot remove"), path, QStringLiteral("no such file")));
    const bool removed =
        (info.isDir() && !info.isSymLink()) ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        return std::unexpected(
            failure(QStringLiteral("Cannot remove"), path, QStringLiteral("permission denied")));
    return {};
}

std::expected<QStringList, QString> SidecarFileSystem::list(const QString& folder, bool includeHidden) const {
    const QDir dir(folder);
    if (!dir.exists())
        return std::unexpected(
            failure(QStringLiteral("Cannot list"), folder, QStringLiteral("no such folder")));
    QDir::Filters filters = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden;
    if (!QFileInfo(folder).isReadable())
        return std::unexpected(
            failure(QStringLiteral("Cannot list"), folder, QStringLiteral("permission denied")));
    return dir.entryList(filters, QDir::Unsorted);
}

bool pathPrecedes(const QString& a, const QString& b) {
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace vorn
