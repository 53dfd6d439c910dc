#include "Vorn/Vault/Services/Monitor/FileSystemMonitorNotifications.h"

namespace vorn {

NoteChangeNotificationCenter& NoteChangeNotificationCenter::defaultCenter() {
    static NoteChangeNotificationCenter center;
    return center;
}

} // namespace vorn
