#include "Vorn/Toasts/VaultPushNotificationCenter.h"

namespace vorn {

VaultPushNotificationCenter& VaultPushNotificationCenter::defaultCenter() {
    static VaultPushNotificationCenter* center = new VaultPushNotificationCenter;
    return *center;
}

} // namespace vorn
