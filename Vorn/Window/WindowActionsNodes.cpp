// Node duplication and the broken-reference repair overlay.

#include "Vorn/Window/WindowActions.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Window/StoredReference.h"

#include <QPointer>

namespace vorn {

QCoro::Task<void> WindowActions::duplicateNode(NoteNode node) {
    const QPointer<CanvasState> state(&canvasState_);
    const WindowServices services = services_;
    auto duplicate = co_await services.nodeFactory.duplicateNode(node, {20, 20}, canvasState_);
    if (!state)
        co_return;
    if (!duplicate) {
        const QString description = duplicate.error().errorDescription();
        services.showWarningToast(description.isEmpty() ? QString::fromUtf8(duplicateFailedFallback)
                                                        : description);
        co_return;
    }
    state->addNodeWithUndo(*duplicate, QStringLiteral("Duplicate Node"), true);
    co_await services.canvasStateManager.autoSave(state);
}

std::optional<RepairSheetSubject> WindowActions::repairSubject() const {
    if (!canvasState_.requests().showBrokenRefAlert())
        return std::nullopt;
    const std::optional<NoteNode>& node = canvasState_.requests().brokenRefNode();
    if (!node || !canvasState_.currentCanvasPath() || !node->ref || node->ref->isEmpty())
        return std::nullopt;
    const VaultManager& vault = services_.vaultManager;
    if (!vault.vaultPath())
        return std::nullopt;
    RepairSheetSubject subject;
    subject.node = *node;
    subject.canvasPath = *canvasState_.currentCanvasPath();
    // A reference that names no place inside the Vault has no expected
    // path: the sheet then offers nothing to create.
    if (const auto expected = StoredReference::resolve(*node->ref, vault))
        subject.expectedPath = expected->toLocalFile();
    subject.detectedAt = QDateTime::currentDateTime();
    return subject;
}

void WindowActions::dismissRepairSheet() {
    canvasState_.requests().setShowBrokenRefAlert(false);
    canvasState_.requests().setBrokenRefNode(std::nullopt);
}

} // namespace vorn
