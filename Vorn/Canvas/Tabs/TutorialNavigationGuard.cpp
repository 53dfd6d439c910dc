#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"

namespace vorn {

QCoro::Task<bool> TutorialNavigationGuard::allowsNavigation(std::optional<QUrl>) {
    co_return true;
}

} // namespace vorn
