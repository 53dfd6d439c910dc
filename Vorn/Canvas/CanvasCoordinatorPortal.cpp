// Portal opening. A portal's subcanvasRef comes from a synced document, so
// it names a canvas only as a relative path without "..", and only when its
// resolved location lies inside the Vault or the canvas storage; anything
// else counts as a portal without a canvas.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "VornCore/Vault/SubcanvasReference.h"

#include <QTimer>

namespace vorn {

namespace {

const QString noCanvasMessage = QStringLiteral("This Portal has no Canvas.");

} // namespace

bool CanvasCoordinator::openPortal(const QUuid& nodeID, bool inNewTab) {
    const std::optional<NoteNode> node = canvasState.content().node(nodeID);
    if (!node || node->kind != CanvasNodeKind::portal)
        return false;
    if (!node->subcanvasRef) {
        canvasState.requests().showWikiLinkMessage(noCanvasMessage);
        return true;
    }
    VaultManager& vault = *vaultManager;
    const std::optional<QUrl> vaultRoot = vault.vaultPath();
    if (!vaultRoot) {
        canvasState.requests().showWikiLinkMessage(noCanvasMessage);
        return true;
    }
    std::optional<QUrl> canvasesRoot;
    if (const VaultSidecar* sidecar = vault.sidecar())
        canvasesRoot = sidecar->canvasStorageDirectory();
    const std::optional<QUrl> url =
        SubcanvasReference::resolve(*node->subcanvasRef, *vaultRoot, canvasesRoot);
    if (!url) {
        canvasState.requests().showWikiLinkMessage(noCanvasMessage);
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
