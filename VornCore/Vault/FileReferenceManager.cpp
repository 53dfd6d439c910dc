#include "VornCore/Vault/FileReferenceManager.h"

#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace FileReferenceManager {

namespace {

QStringList nonEmptyComponents(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The platform's component list: "/" first for an absolute path.
QStringList pathComponents(const QString& path) {
    QStringList out;
    if (path.startsWith(QLatin1Char('/')))
        out << QStringLiteral("/");
    out << nonEmptyComponents(path);
    return out;
}

QString parentPath(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

QString appending(const QString& base, const QString& relative) {
    return base.endsWith(QLatin1Char('/')) ? base + relative : base + QLatin1Char('/') + relative;
}

QUrl standardizedFileURL(const QString& path) {
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

} // namespace

std::optional<QString> makeVaultRelativePath(const QUrl& from, const QUrl& vaultRoot,
                                             const std::optional<QUrl>& canvasesRoot) {
    if (canvasesRoot && PathUtils::isPath(from, *canvasesRoot)) {
        if (auto inside = PathUtils::makeVaultRelativePath(from, *canvasesRoot))
            return QString::fromLatin1(canvasesPrefix) + *inside;
        return QString::fromLatin1(canvasesFolder);
    }
    const QStringList file = nonEmptyComponents(PathUtils::canonicalVaultPath(from));
    const QStringList root = nonEmptyComponents(PathUtils::canonicalVaultPath(vaultRoot));
    if (file.size() <= root.size())
        return std::nullopt;
    for (qsizetype i = 0; i < root.size(); ++i) {
        if (file[i] != root[i])
            return std::nullopt;
    }
    return file.mid(root.size()).join(QLatin1Char('/'));
}

QUrl resolveVaultRelativePath(const QString& reference, const QUrl& vaultRoot,
                              const std::optional<QUrl>& canvasesRoot) {
    const QString prefix = QString::fromLatin1(canvasesPrefix);
    if (canvasesRoot && reference.startsWith(prefix))
        return standardizedFileURL(appending(canvasesRoot->toLocalFile(), reference.mid(prefix.size())));
    if (reference.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(reference);
    return standardizedFileURL(appending(vaultRoot.toLocalFile(), reference));
}

QUrl resolvePath(const QString& reference, const QUrl& relativeTo) {
    if (reference.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(reference);
    return standardizedFileURL(appending(parentPath(relativeTo.toLocalFile()), reference));
}

QString makeRelativePath(const QUrl& from, const QUrl& to) {
    const QStringList f = pathComponents(from.toLocalFile());
    const QStringList c = pathComponents(parentPath(to.toLocalFile()));
    qsizetype k = 0;
    while (k < f.size() && k < c.size() && f[k] == c[k])
        ++k;
    QStringList parts;
    for (qsizetype i = k; i < c.size(); ++i)
        parts << QStringLiteral("..");
    parts << f.mid(k);
    return parts.join(QLatin1Char('/'));
}

bool isReferenceValid(const FileReference& reference, const QUrl& canvasURL) {
    const QFileInfo info(resolvePath(reference.referencedPath, canvasURL).toLocalFile());
    return info.exists();
}

std::optional<QString> parseReference(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> updateReference(const QUrl& oldPath, const QUrl& newPath, const QString& reference,
                                       const QUrl& canvasURL) {
    const QUrl resolved = resolvePath(reference, canvasURL);
    if (QDir::cleanPath(resolved.toLocalFile()) != QDir::cleanPath(oldPath.toLocalFile()))
        return std::nullopt;
    return makeRelativePath(newPath, canvasURL);
}

} // namespace FileReferenceManager

QString ReferenceSearchResult::updatedReference(const QUrl& newURL) const {
    return FileReferenceManager::makeRelativePath(newURL, canvasPath);
}

} // namespace vorn
