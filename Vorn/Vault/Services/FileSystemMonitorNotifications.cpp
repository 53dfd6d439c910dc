#include "Vorn/Vault/Services/FileSystemMonitorNotifications.h"

namespace vorn {

NoteChangeNotificationCenter& NoteChangeNotificationCenter::defaultCenter() {
    static NoteChangeNotificationCenter center;
    return center;
}

} // namespace vorn
