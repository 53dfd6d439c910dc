#pragma once

// Where a change of a sync setting is announced ("VornCloudSyncSettingChanged",
// no payload): the device-wide sync switch, a Vault's own sync switch and a
// rename that cleared the open Vault's account name conflict post it; the
// start-up wiring connects or disconnects live sync. Observers read the
// settings themselves. The application makes one and hands it to whoever
// posts or observes; GUI thread.

#include <QObject>

namespace vorn {

class CloudSyncSettingCenter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* notificationName = "VornCloudSyncSettingChanged";

    void post() { emit cloudSyncSettingChanged(); }

signals:
    void cloudSyncSettingChanged();
};

} // namespace vorn
