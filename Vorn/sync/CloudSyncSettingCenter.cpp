#include "Vorn/sync/CloudSyncSettingCenter.h"

namespace vorn {

CloudSyncSettingCenter& CloudSyncSettingCenter::defaultCenter() {
    static CloudSyncSettingCenter* center = new CloudSyncSettingCenter;
    return *center;
}

} // namespace vorn
