#include "Vorn/settings/PostHogAnalyticsService.h"

namespace vorn {

namespace {
PostHogAnalyticsService* installed = nullptr;
}

void PostHogAnalyticsService::capture(const QString&, const QVariantMap&) {}

PostHogAnalyticsService& PostHogAnalyticsService::shared() {
    static PostHogAnalyticsService fallback;
    return installed ? *installed : fallback;
}

void PostHogAnalyticsService::setShared(PostHogAnalyticsService* service) {
    installed = service;
}

} // namespace vorn
