// PLACEHOLDER, replaced as a whole by the presentation-event application:
// until then presentation events change nothing.

#include "Vorn/Canvas/CanvasCoordinator.h"

namespace vorn {

void CanvasCoordinator::applyPresentationEvent(const CanvasInputPresentationEvent&) {}

} // namespace vorn
