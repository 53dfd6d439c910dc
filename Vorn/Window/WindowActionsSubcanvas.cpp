// Appearance changes and the subcanvas of a node: attaching a picked or new
// canvas, removing it, finding its file and opening it.

#include "Vorn/Window/WindowActions.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/StoredReference.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace vorn {

namespace {
const QString missingSubcanvasMessage = QStringLiteral("Subcanvas file is missing.");
const QString subcanvasCreationFallback = QStringLiteral("Could not create subcanvas.");
} // namespace

void WindowActions::applyPickedAppearance(const NoteNode& node, NodeAppearance appearance) {
    canvasState_.changeNodeAppearance(appearance, node.id, true);
}

bool WindowActions::attachExistingSubcanvas(const QUrl& canvasURL, const SubcanvasAttachTarget& target) {
    const VaultManager& vault = services_.vaultManager;
    if (!vault.vaultPath())
        return false;
    // A canvas outside the Vault and its canvas storage has no reference.
    const std::optional<QString> reference = FileReferenceManager::makeVaultRelativePath(
        canvasURL, *vault.vaultPath(), StoredReference::canvasStorageRoot(vault));
    if (!reference || !StoredReference::resolve(*reference, vault))
        return false;
    canvasState_.attachSubcanvas(*reference, target.nodeID, true);
    services_.saveCanvasNow(canvasState_);
    return true;
}

QCoro::Task<bool> WindowActions::createAndAttachSubcanvas(QString name, SubcanvasAttachTarget target) {
    const QPointer<CanvasState> state(&canvasState_);
    const WindowServices services = services_;
    auto created = co_await services.canvasStateManager.createCanvas(name, std::nullopt, nullptr, {});
    if (!created) {
        const QString description = created.error().localizedDescription();
        services.showWarningToast(description.isEmpty() ? subcanvasCreationFallback : description);
        co_return false;
    }
    if (!state)
        co_return true;
    attachExistingSubcanvas(*created, target);
    co_return true;
}

void WindowActions::removeSubcanvas(const SubcanvasAttachTarget& target) {
    canvasState_.attachSubcanvas(std::nullopt, target.nodeID, true);
    services_.saveCanvasNow(canvasState_);
}

std::optional<QUrl> WindowActions::existingSubcanvasURL(const std::optional<QString>& reference) const {
    if (!reference || reference->isEmpty())
        return std::nullopt;
    const std::optional<QUrl> url = StoredReference::resolve(*reference, services_.vaultManager);
    if (!url || !QFileInfo(url->toLocalFile()).isFile())
        return std::nullopt;
    return url;
}

void WindowActions::openSubcanvas(const std::optional<QString>& reference, bool inNewTab) {
    const std::optional<QUrl> url = existingSubcanvasURL(reference);
    const WindowServices services = services_;
    if (!url) {
        QTimer::singleShot(0, [services] { services.showWarningToast(missingSubcanvasMessage); });
        return;
    }
    QTimer::singleShot(0, [services, state = QPointer(&canvasState_), url = *url, inNewTab] {
        if (!state)
            return;
        services.vaultCoordinator.bindCanvasState(*state);
        [](QPointer<CanvasState> state, QUrl url, bool inNewTab) -> QCoro::Task<void> {
            if (!state)
                co_return;
            (void)co_await state->canvasTabs().openCanvas(url, inNewTab);
        }(state, url, inNewTab);
    });
}

} // namespace vorn
