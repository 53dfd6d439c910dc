#include "Vorn/Window/WindowServices.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include <QPointer>

namespace vorn {

VaultManager& WindowServices::vault() const {
    return vaultManager != nullptr ? *vaultManager : VaultManager::shared();
}
CanvasStateManager& WindowServices::canvasStates() const {
    return canvasStateManager != nullptr ? *canvasStateManager : CanvasStateManager::shared();
}
NodeFactory& WindowServices::nodes() const {
    return nodeFactory != nullptr ? *nodeFactory : NodeFactory::shared();
}
OnboardingManager& WindowServices::tutorial() const {
    return onboarding != nullptr ? *onboarding : OnboardingManager::shared();
}
VaultCoordinator& WindowServices::coordinator() const {
    return vaultCoordinator != nullptr ? *vaultCoordinator : VaultCoordinator::shared();
}
PostHogAnalyticsService& WindowServices::productAnalytics() const {
    return analytics != nullptr ? *analytics : PostHogAnalyticsService::shared();
}
ToastManager& WindowServices::toastManager() const {
    return toasts != nullptr ? *toasts : ToastManager::shared();
}

void WindowServices::showWarningToast(const QString& message) const {
    ToastData toast;
    toast.message = message;
    toast.style = ToastStyle::warning;
    toast.duration = 2.5;
    toastManager().show(std::move(toast));
}

void WindowServices::saveCanvasNow(CanvasState& canvasState) const {
    [](CanvasStateManager& manager, QPointer<CanvasState> state) -> QCoro::Task<void> {
        co_await manager.autoSave(state);
    }(canvasStates(), QPointer(&canvasState));
}

} // namespace vorn
