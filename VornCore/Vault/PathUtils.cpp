#include "VornCore/Vault/PathUtils.h"

#include <QDir>

namespace vorn::PathUtils {

namespace {
const QString kAlias = QStringLiteral("/private/var");
constexpr qsizetype kRemovedPrefixLength = 8; // "/private"
} // namespace

QString normalizeIOSPath(const QString& path) {
    if (path == kAlias || path.startsWith(kAlias + QLatin1Char('/')))
        return path.mid(kRemovedPrefixLength);
    return path;
}

QString standardizedPath(const QUrl& url) {
    return QDir::cleanPath(url.toLocalFile());
}

QString normalizeIOSPath(const QUrl& url) {
    return normalizeIOSPath(standardizedPath(url));
}

bool pathsAreEqual(const QUrl& a, const QUrl& b) {
    return normalizeIOSPath(a) == normalizeIOSPath(b);
}

namespace {
// "d/" as a prefix; the file-system root is its own prefix.
QString directoryPrefix(const QString& d) {
    return d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
}
} // namespace

bool isPath(const QUrl& url, const QUrl& insideDirectory) {
    const QString p = normalizeIOSPath(url);
    const QString d = normalizeIOSPath(insideDirectory);
    return p == d || p.startsWith(directoryPrefix(d));
}

std::optional<QString> makeVaultRelativePath(const QUrl& from, const QUrl& vaultRoot) {
    const QString p = normalizeIOSPath(from);
    const QString prefix = directoryPrefix(normalizeIOSPath(vaultRoot));
    if (p.size() <= prefix.size() || !p.startsWith(prefix))
        return std::nullopt;
    return p.mid(prefix.size());
}

QUrl resolveVaultRelativePath(const QString& relativePath, const QUrl& vaultRoot) {
    QString root = vaultRoot.toLocalFile();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return QUrl::fromLocalFile(root + relativePath);
}

} // namespace vorn::PathUtils
