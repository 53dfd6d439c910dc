#include "Vorn/onboarding/OnboardingManager.h"

namespace vorn {

namespace {
OnboardingManager* installed = nullptr;
}

void OnboardingManager::handle(const OnboardingEvent&, const std::optional<QUrl>&) {}

OnboardingManager& OnboardingManager::shared() {
    static OnboardingManager fallback;
    return installed ? *installed : fallback;
}

void OnboardingManager::setShared(OnboardingManager* manager) {
    installed = manager;
}

} // namespace vorn
