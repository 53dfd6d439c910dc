// Per-Vault memory outside the canvas documents: each canvas's viewport and
// the last opened canvas, keyed by the canvas's vault-relative path
// (CanvasViewportSnapshot.h has the key forms).

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>

namespace vorn {

QString CanvasStateManager::vaultRelativePath(const QUrl& canvasURL) const {
    const auto& root = vaultManager_.vaultPath();
    if (!root)
        return {};
    // A file outside both the Vault and the canvas storage has no key.
    return FileReferenceManager::makeVaultRelativePath(canvasURL, *root, canvasStorageRoot())
        .value_or(QString());
}

void CanvasStateManager::saveViewport(const ViewportState& viewport, const std::optional<QUrl>& canvasURL) {
    const auto& root = vaultManager_.vaultPath();
    if (!canvasURL || !root)
        return;
    const QString relative = vaultRelativePath(*canvasURL);
    const CanvasViewportSnapshot snapshot(viewport.getZoomScale(), viewport.getPanOffset(),
                                          viewport.canvasViewportSize());
    storeViewportSnapshot(defaults(), snapshot, relative, *root);
}

std::optional<CanvasViewportSnapshot> CanvasStateManager::loadViewport(const QUrl& canvasURL) const {
    const auto& root = vaultManager_.vaultPath();
    if (!root)
        return std::nullopt;
    return loadViewportSnapshot(defaults(), vaultRelativePath(canvasURL), *root);
}

void CanvasStateManager::recordLastOpenedCanvas(const std::optional<QUrl>& canvasURL) {
    const auto& root = vaultManager_.vaultPath();
    if (!canvasURL || !root)
        return;
    storeLastOpenedCanvasRelativePath(defaults(), vaultRelativePath(*canvasURL), *root);
}

std::optional<QUrl> CanvasStateManager::lastOpenedCanvasURL(const std::vector<QUrl>& among) const {
    const auto& root = vaultManager_.vaultPath();
    if (!root)
        return std::nullopt;
    const QVariant stored = defaults().value(lastOpenedCanvasKey(*root));
    if (!stored.isValid())
        return std::nullopt;
    const QUrl resolved =
        FileReferenceManager::resolveVaultRelativePath(stored.toString(), *root, canvasStorageRoot());
    if (!QFileInfo::exists(resolved.toLocalFile()))
        return std::nullopt;
    const QString wanted = PathUtils::standardizedPath(resolved);
    for (const QUrl& url : among)
        if (PathUtils::standardizedPath(url) == wanted)
            return url;
    return std::nullopt;
}

} // namespace vorn
