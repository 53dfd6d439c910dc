#include "VornCore/Canvas/Presentation/CanvasUndoNotificationCenter.h"

namespace vorn {

CanvasUndoNotificationCenter& CanvasUndoNotificationCenter::defaultCenter() {
    static CanvasUndoNotificationCenter* center = new CanvasUndoNotificationCenter; // lives for the process
    return *center;
}

} // namespace vorn
