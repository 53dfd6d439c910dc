// The two asynchronous node creations of effect execution: a closed circle
// becomes a note, and a dropped file becomes a node. Both run as tasks that
// nobody awaits; they stop touching the coordinator once it is gone.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/Handlers/VornNodeCreationHandler.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileNodeRequest.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>

namespace vorn {

namespace {

const QString fileOutsideVaultMessage =
    QStringLiteral("Only files inside the Vault can be placed on the canvas.");

void showOutsideVaultToast(ToastManager& toasts) {
    ToastData toast;
    toast.message = fileOutsideVaultMessage;
    toast.style = ToastStyle::warning;
    toast.duration = 2.5;
    toasts.show(std::move(toast));
}

} // namespace

QCoro::Task<void> CanvasCoordinator::createNodeFromCircle(Rect boundsWorld) {
    const WeakRef weak = weakRef();
    NodeFactory& factory = *nodeFactory;
    // The service outlives the coordinator, which may be gone after the wait.
    PostHogAnalyticsService& counted = analytics;
    VornNodeCreationHandler handler(canvasState, factory, toasts);
    const VornNodeCreationResult result = co_await handler.finalizeCircle(boundsWorld);
    if (result.created())
        counted.capture(QStringLiteral("canvas_node_created"),
                        {{QStringLiteral("creation_source"), QStringLiteral("vorn_circle")}});
    CanvasCoordinator* self = weak.get();
    if (self && self->onGestureCommitCompleted)
        self->onGestureCommitCompleted();
}

QCoro::Task<void> CanvasCoordinator::createNodeFromFile(QUrl url, Point worldPoint) {
    VaultManager& vault = *vaultManager;
    const std::optional<QUrl> vaultRoot = vault.vaultPath();
    // A node stands for a file of the Vault by its Vault-relative path: a file
    // from anywhere else (or a link leading out) would be named by its bare
    // file name, which is a different file of the Vault, so it is refused.
    std::optional<QString> relativePath;
    if (vaultRoot) {
        if (const auto checked =
                PathUtils::checkedLocation(url, {*vaultRoot}, PathUtils::LastComponent::followed))
            relativePath = PathUtils::makeVaultRelativePath(checked->url, *vaultRoot);
    }
    if (!relativePath) {
        Log::print(QStringLiteral("⚠️ CanvasCoordinator: Refused a dropped file outside the Vault: ") +
                   url.toString());
        showOutsideVaultToast(toasts);
        co_return;
    }
    FileNodeRequest request;
    request.fileType = fileTypeFromExtension(QFileInfo(*relativePath).suffix());
    request.relativePath = *relativePath;
    request.worldPosition = worldPoint;
    co_await canvasState.addFileNode(std::move(request));
}

} // namespace vorn
