// Portal opening. A portal's subcanvasRef comes from a synced document, so
// it names a canvas only as a relative path without "..", and only when its
// resolved location lies inside the Vault or the canvas storage; anything
// else counts as a portal without a canvas.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/CanvasTabsController.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QTimer>

namespace vorn {

namespace {

const QString noCanvasMessage = QStringLiteral("This Portal has no Canvas.");

// A reference that can only name something below the roots it is resolved
// against: not empty, not absolute, no scheme, no "." or ".." component.
bool isPlainRelativeReference(const QString& reference) {
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/')) ||
        reference.startsWith(QLatin1Char('\\')) || QDir::isAbsolutePath(reference) ||
        reference.contains(QLatin1Char('\0')))
        return false;
    if (const QUrl asURL(reference); asURL.isValid() && !asURL.scheme().isEmpty())
        return false;
    const QStringList components = reference.split(QLatin1Char('/'));
    return std::ranges::none_of(
        components, [](const QString& c) { return c == QLatin1String("..") || c == QLatin1String("."); });
}

// The canvas file the portal reference names, checked inside the Vault and
// the canvas storage; absent when it names none.
std::optional<QUrl> portalCanvasURL(const QString& reference, const QUrl& vaultRoot,
                                    const std::optional<QUrl>& canvasesRoot) {
    if (!isPlainRelativeReference(reference))
        return std::nullopt;
    const QUrl resolved = FileReferenceManager::resolveVaultRelativePath(reference, vaultRoot, canvasesRoot);
    std::vector<QUrl> roots{vaultRoot};
    if (canvasesRoot)
        roots.push_back(*canvasesRoot);
    if (!PathUtils::resolvedInside(resolved, roots))
        return std::nullopt;
    return resolved;
}

} // namespace

bool CanvasCoordinator::openPortal(const QUuid& nodeID, bool inNewTab) {
    const std::optional<NoteNode> node = canvasState.node(nodeID);
    if (!node || node->kind != CanvasNodeKind::portal)
        return false;
    if (!node->subcanvasRef) {
        CanvasState::showWikiLinkMessage(noCanvasMessage);
        return true;
    }
    VaultManager& vault = vaultManager ? *vaultManager : VaultManager::shared();
    const std::optional<QUrl> vaultRoot = vault.vaultPath();
    if (!vaultRoot) {
        CanvasState::showWikiLinkMessage(noCanvasMessage);
        return true;
    }
    std::optional<QUrl> canvasesRoot;
    if (const VaultSidecar* sidecar = vault.sidecar())
        canvasesRoot = sidecar->canvasStorageDirectory();
    const std::optional<QUrl> url = portalCanvasURL(*node->subcanvasRef, *vaultRoot, canvasesRoot);
    if (!url) {
        CanvasState::showWikiLinkMessage(noCanvasMessage);
        return true;
    }
    // The opening runs after this call returns, as a task of its own.
    QTimer::singleShot(0, [weak = weakRef(), url = *url, inNewTab] {
        [](WeakRef weak, QUrl url, bool inNewTab) -> QCoro::Task<void> {
            CanvasCoordinator* self = weak.get();
            if (!self)
                co_return;
            self->vaultCoordinator.bindCanvasState(self->canvasState);
            co_await self->canvasState.canvasTabs().openCanvas(url, inNewTab);
        }(weak, url, inNewTab);
    });
    return true;
}

} // namespace vorn
