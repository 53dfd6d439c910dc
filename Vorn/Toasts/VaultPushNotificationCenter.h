#pragma once

// Where a Vault's push to GitHub announces its success: one process-wide
// object that observers connect to without knowing who pushed. Posted on the
// GUI thread ("pushToGitHubSucceeded", no payload).

#include <QObject>

namespace vorn {

class VaultPushNotificationCenter final : public QObject {
    Q_OBJECT

public:
    static VaultPushNotificationCenter& defaultCenter();

signals:
    void pushToGitHubSucceeded();

private:
    VaultPushNotificationCenter() = default;
};

} // namespace vorn
