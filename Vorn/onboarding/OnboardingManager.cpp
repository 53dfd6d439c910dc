#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

namespace vorn {

void OnboardingManager::handle(const OnboardingEvent&, const std::optional<QUrl>&) {}

void OnboardingManager::bindTutorialCanvas(CanvasState&) {}

void OnboardingManager::checkPenAlreadySelected() {}

QCoro::Task<void> OnboardingManager::restoreSavedTutorial(CanvasState&, CanvasStateManager&) {
    co_return;
}

QCoro::Task<std::expected<void, VaultError>>
OnboardingManager::handleVaultOpened(CanvasState& canvasState, CanvasStateManager& canvasStates, bool) {
    if (!canvasStates.vaultManager().vaultPath())
        co_return std::unexpected(VaultError::vaultNotInitialized());
    canvasStates.prepareCanvasTabs(canvasState);
    auto opened = co_await canvasStates.openInitialCanvas(canvasState, false);
    // A tutorial that keeps the user on its canvas is no failure of the open.
    if (!opened && !opened.error().isCancellation())
        co_return std::unexpected(VaultError::operationFailed(opened.error().localizedDescription()));
    co_return std::expected<void, VaultError>{};
}

void OnboardingManager::resetForVaultSwitch() {}

} // namespace vorn
