#include "Vorn/Window/StoredReference.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/Vault/SubcanvasReference.h"

namespace vorn::StoredReference {

bool isPlainRelative(const QString& reference) {
    return SubcanvasReference::isPlainRelativeReference(reference);
}

std::optional<QUrl> canvasStorageRoot(const VaultManager& vault) {
    if (const VaultSidecar* sidecar = vault.sidecar())
        return sidecar->canvasStorageDirectory();
    return std::nullopt;
}

std::optional<QUrl> resolve(const QString& reference, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot) {
    return SubcanvasReference::resolve(reference, vaultRoot, canvasesRoot);
}

std::optional<QUrl> resolve(const QString& reference, const VaultManager& vault) {
    if (!vault.vaultPath())
        return std::nullopt;
    return resolve(reference, *vault.vaultPath(), canvasStorageRoot(vault));
}

} // namespace vorn::StoredReference
