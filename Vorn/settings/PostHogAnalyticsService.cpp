#include "Vorn/settings/PostHogAnalyticsService.h"

namespace vorn {

void PostHogAnalyticsService::capture(const QString&, const QVariantMap&) {}

void PostHogAnalyticsService::identify(const std::optional<QString>&) {}

} // namespace vorn
