#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/InstalledService.h"

namespace vorn {

void OnboardingManager::handle(const OnboardingEvent&, const std::optional<QUrl>&) {}

void OnboardingManager::bindTutorialCanvas(CanvasState&) {}

OnboardingManager& OnboardingManager::shared() {
    return InstalledService<OnboardingManager>::get();
}

void OnboardingManager::setShared(OnboardingManager* manager) {
    InstalledService<OnboardingManager>::install(manager);
}

} // namespace vorn
