// PLACEHOLDER, replaced as a whole by the pending-writing gate: until then
// no effect waits for writing and nothing is held back.

#include "Vorn/Canvas/CanvasCoordinator.h"

namespace vorn {

bool CanvasCoordinator::effectInterruptsWriting(const CanvasInputEffect&) const {
    return false;
}

bool CanvasCoordinator::enqueueWritingActionIfNeeded(PendingWritingAction) {
    return false;
}

} // namespace vorn
