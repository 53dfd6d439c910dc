#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace vorn::PathUtils {

namespace {
const QString kAlias = QStringLiteral("/private/var");
constexpr qsizetype kRemovedPrefixLength = 8; // "/private"
} // namespace

QString canonicalVaultPath(const QString& path) {
    if (path == kAlias || path.startsWith(kAlias + QLatin1Char('/')))
        return path.mid(kRemovedPrefixLength);
    return path;
}

QString standardizedPath(const QUrl& url) {
    return QDir::cleanPath(url.toLocalFile());
}

QString canonicalVaultPath(const QUrl& url) {
    return canonicalVaultPath(standardizedPath(url));
}

bool pathsAreEqual(const QUrl& a, const QUrl& b) {
    return canonicalVaultPath(a) == canonicalVaultPath(b);
}

namespace {
// "d/" as a prefix; the file-system root is its own prefix.
QString directoryPrefix(const QString& d) {
    return d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
}
} // namespace

bool isPath(const QUrl& url, const QUrl& insideDirectory) {
    const QString p = canonicalVaultPath(url);
    const QString d = canonicalVaultPath(insideDirectory);
    return p == d || p.startsWith(directoryPrefix(d));
}

std::optional<QString> makeVaultRelativePath(const QUrl& from, const QUrl& vaultRoot) {
    const QString p = canonicalVaultPath(from);
    const QString prefix = directoryPrefix(canonicalVaultPath(vaultRoot));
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

namespace {

constexpr int kMaxSymbolicLinks = 40; // the kernel's own limit (ELOOP)

QString parentOf(const QString& absolute) {
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString joined(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The raw target of a symbolic link, or nothing when `path` is none.
std::optional<QString> linkTarget(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size());
    if (n < 0 || n >= buffer.size())
        return std::nullopt;
    buffer.truncate(n);
    return QFile::decodeName(buffer);
}

// `absolute` resolved against the file system, as described in the header.
std::optional<QString> resolveAbsolute(const QString& absolute, int& linksLeft) {
    QString current = QStringLiteral("/");
    bool exists = true; // whether `current` exists, so links may still follow
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Back in a folder that exists, links count again.
            current = parentOf(current);
            exists = QFileInfo::exists(current);
            continue;
        }
        const QString next = joined(current, part);
        if (exists) {
            if (auto target = linkTarget(next)) {
                if (--linksLeft < 0)
                    return std::nullopt;
                const QString absoluteTarget =
                    target->startsWith(QLatin1Char('/')) ? *target : joined(current, *target);
                auto resolved = resolveAbsolute(absoluteTarget, linksLeft);
                if (!resolved)
                    return std::nullopt;
                current = *resolved;
                exists = QFileInfo::exists(current);
                continue;
            }
            exists = QFileInfo::exists(next);
        }
        current = next;
    }
    return current;
}

std::optional<QString> resolveLocation(const QUrl& url) {
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    int linksLeft = kMaxSymbolicLinks;
    return resolveAbsolute(path, linksLeft);
}

QString withoutTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The part of `path` strictly below `root`, or nothing.
std::optional<QString> below(const QString& path, const QString& root) {
    const QString prefix = directoryPrefix(root);
    if (path.size() <= prefix.size() || !path.startsWith(prefix))
        return std::nullopt;
    return path.mid(prefix.size());
}

// The folder resolved, the last component as written.
std::optional<QString> resolveKeepingLast(const QUrl& url) {
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = withoutTrailingSlashes(url.toLocalFile());
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    int linksLeft = kMaxSymbolicLinks;
    const auto folder = resolveAbsolute(slash == 0 ? QStringLiteral("/") : path.left(slash), linksLeft);
    if (!folder)
        return std::nullopt;
    return joined(*folder, name);
}

struct MatchedRoot {
    std::size_t index;
    QString relative;
};

// The first root the resolved path lies strictly below.
std::optional<MatchedRoot> matchRoot(const QString& resolved, const std::vector<QUrl>& roots) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto root = resolveLocation(roots[i]);
        if (!root)
            continue;
        if (auto relative = below(resolved, *root))
            return MatchedRoot{i, *relative};
    }
    return std::nullopt;
}

} // namespace

std::optional<CheckedLocation> checkedLocation(const QUrl& location, const std::vector<QUrl>& roots,
                                               LastComponent last, const std::vector<QUrl>& linkFree) {
    const auto resolved =
        last == LastComponent::followed ? resolveLocation(location) : resolveKeepingLast(location);
    if (!resolved)
        return std::nullopt;
    const auto matched = matchRoot(*resolved, roots);
    if (!matched)
        return std::nullopt;
    const QUrl& root = roots[matched->index];
    const QString rootText = withoutTrailingSlashes(root.toLocalFile());
    // A removed entry is never followed, so it may be any link.
    const bool isLink = last == LastComponent::kept && linkTarget(*resolved).has_value();

    const auto resolvedRoot = resolveLocation(root);
    const bool rootIsLinkFree = std::any_of(linkFree.begin(), linkFree.end(), [&](const QUrl& candidate) {
        return resolveLocation(candidate) == resolvedRoot;
    });
    if (rootIsLinkFree) {
        // Spelled below the root as given or as resolved.
        const QString cleaned = QDir::cleanPath(location.toLocalFile());
        auto written = below(cleaned, QDir::cleanPath(rootText));
        if (!written && resolvedRoot)
            written = below(cleaned, *resolvedRoot);
        if (isLink || written != matched->relative)
            return std::nullopt;
    }
    if (isLink) {
        const auto target = resolveLocation(QUrl::fromLocalFile(*resolved));
        if (!target || !matchRoot(*target, roots))
            return std::nullopt;
    }
    return CheckedLocation{*resolved, QUrl::fromLocalFile(joined(rootText, matched->relative)), root};
}

std::optional<QString> resolvedPath(const QUrl& location) {
    return resolveLocation(location);
}

std::optional<QUrl> resolvedInside(const QUrl& location, const std::vector<QUrl>& roots) {
    const auto resolved = resolveLocation(location);
    if (!resolved)
        return std::nullopt;
    for (const QUrl& root : roots) {
        const auto resolvedRoot = resolveLocation(root);
        if (!resolvedRoot)
            continue;
        if (*resolved == *resolvedRoot || resolved->startsWith(directoryPrefix(*resolvedRoot)))
            return QUrl::fromLocalFile(*resolved);
    }
    return std::nullopt;
}

} // namespace vorn::PathUtils
