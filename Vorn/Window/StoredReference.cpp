#include "Vorn/Window/StoredReference.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <algorithm>

namespace vorn::StoredReference {

bool isPlainRelative(const QString& reference) {
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/')) ||
        reference.startsWith(QLatin1Char('\\')) || reference.startsWith(QLatin1Char('~')) ||
        QDir::isAbsolutePath(reference) || reference.contains(QChar(u'\0')))
        return false;
    if (const QUrl asURL(reference); asURL.isValid() && !asURL.scheme().isEmpty())
        return false;
    const QStringList components = reference.split(QLatin1Char('/'));
    return std::ranges::none_of(components, [](const QString& c) {
        return c == QLatin1String("..") || c == QLatin1String(".") || c.contains(QLatin1Char('\\'));
    });
}

std::optional<QUrl> canvasStorageRoot(const VaultManager& vault) {
    if (const VaultSidecar* sidecar = vault.sidecar())
        return sidecar->canvasStorageDirectory();
    return std::nullopt;
}

std::optional<QUrl> resolve(const QString& reference, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot) {
    if (!isPlainRelative(reference))
        return std::nullopt;
    const QUrl location = FileReferenceManager::resolveVaultRelativePath(reference, vaultRoot, canvasesRoot);
    std::vector<QUrl> roots{vaultRoot};
    if (canvasesRoot)
        roots.push_back(*canvasesRoot);
    const std::optional<QUrl> inside = PathUtils::resolvedInside(location, roots);
    // The roots themselves are folders, never a node's file.
    if (!inside ||
        std::ranges::any_of(roots, [&](const QUrl& root) { return PathUtils::pathsAreEqual(*inside, root); }))
        return std::nullopt;
    return location;
}

std::optional<QUrl> resolve(const QString& reference, const VaultManager& vault) {
    if (!vault.vaultPath())
        return std::nullopt;
    return resolve(reference, *vault.vaultPath(), canvasStorageRoot(vault));
}

} // namespace vorn::StoredReference
