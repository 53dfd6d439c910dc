#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/Platform/InstalledService.h"

namespace vorn {

void PostHogAnalyticsService::capture(const QString&, const QVariantMap&) {}

void PostHogAnalyticsService::identify(const std::optional<QString>&) {}

PostHogAnalyticsService& PostHogAnalyticsService::shared() {
    return InstalledService<PostHogAnalyticsService>::get();
}

void PostHogAnalyticsService::setShared(PostHogAnalyticsService* service) {
    InstalledService<PostHogAnalyticsService>::install(service);
}

} // namespace vorn
