#include "VornCore/Vault/SubcanvasReference.h"

#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace vorn::SubcanvasReference {

bool isPlainRelativeReference(const QString& reference) {
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/')) ||
        reference.startsWith(QLatin1Char('\\')) || reference.startsWith(QLatin1Char('~')) ||
        QDir::isAbsolutePath(reference) || reference.contains(QLatin1Char('\0')))
        return false;
    if (const QUrl asURL(reference); asURL.isValid() && !asURL.scheme().isEmpty())
        return false;
    const QStringList components = reference.split(QLatin1Char('/'));
    return std::ranges::none_of(components, [](const QString& c) {
        return c == QLatin1String("..") || c == QLatin1String(".") || c.contains(QLatin1Char('\\'));
    });
}

std::optional<QUrl> resolve(const QString& reference, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot) {
    if (!isPlainRelativeReference(reference))
        return std::nullopt;
    const QUrl resolved = FileReferenceManager::resolveVaultRelativePath(reference, vaultRoot, canvasesRoot);
    std::vector<QUrl> roots{vaultRoot};
    if (canvasesRoot)
        roots.push_back(*canvasesRoot);
    const std::optional<QUrl> inside = PathUtils::resolvedInside(resolved, roots);
    // The roots themselves are folders, never a node's file or a canvas.
    if (!inside ||
        std::ranges::any_of(roots, [&](const QUrl& root) { return PathUtils::pathsAreEqual(*inside, root); }))
        return std::nullopt;
    return resolved;
}

} // namespace vorn::SubcanvasReference
