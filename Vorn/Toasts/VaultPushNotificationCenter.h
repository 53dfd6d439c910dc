#pragma once

// Where a Vault's push to GitHub announces its success: the application's
// services hold one, which observers connect to without knowing who pushed. Posted on the
// GUI thread ("pushToGitHubSucceeded", no payload).

#include <QObject>

namespace vorn {

class VaultPushNotificationCenter final : public QObject {
    Q_OBJECT

signals:
    void pushToGitHubSucceeded();
};

} // namespace vorn
