#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/InstalledService.h"

namespace vorn {

void OnboardingManager::handle(const OnboardingEvent&, const std::optional<QUrl>&) {}

void OnboardingManager::bindTutorialCanvas(CanvasState&) {}

void OnboardingManager::checkPenAlreadySelected() {}

QCoro::Task<void> OnboardingManager::restoreSavedTutorial(CanvasState&, CanvasStateManager&) {
    co_return;
}

QCoro::Task<std::expected<void, VaultError>> OnboardingManager::handleVaultOpened(CanvasState&,
                                                                                  CanvasStateManager&, bool) {
    co_return std::expected<void, VaultError>{};
}

OnboardingManager& OnboardingManager::shared() {
    return InstalledService<OnboardingManager>::get();
}

void OnboardingManager::setShared(OnboardingManager* manager) {
    InstalledService<OnboardingManager>::install(manager);
}

} // namespace vorn
