// PLACEHOLDER, replaced as a whole by the context-menu operations: until
// then no menu opens and closing changes nothing.

#include "Vorn/Canvas/CanvasCoordinator.h"

namespace vorn {

void CanvasCoordinator::openContextMenu(const CanvasInputContextMenuTarget&) {}

void CanvasCoordinator::closeContextMenus() {}

} // namespace vorn
