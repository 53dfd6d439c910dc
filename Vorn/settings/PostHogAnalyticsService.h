#pragma once

// The product-analytics wrapper as features reach it: `capture` hands one
// named event with its properties to the analytics client.
//
// This base drops every event, as the application's does until the
// analytics client is configured. GUI thread only. Never fails.

#include <QString>
#include <QVariantMap>
#include <optional>

namespace vorn {

class PostHogAnalyticsService {
public:
    virtual ~PostHogAnalyticsService() = default;

    // Does nothing unless analytics is configured.
    virtual void capture(const QString& event, const QVariantMap& properties);
    // Identifies the analytics user (anonymous without an identifier); does
    // nothing unless analytics is configured.
    virtual void identify(const std::optional<QString>& distinctID);
    // Whether the analytics client has been configured; false for the default.
    virtual bool isConfigured() const { return false; }
};

} // namespace vorn
