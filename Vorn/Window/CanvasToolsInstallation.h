#pragma once

// Puts the tool palette and the canvas context menus into the window: the
// palette layer (z-index 100) with the window's creation actions, which
// also become the canvas surface's answers to a node or region rectangle
// drawn on it, and the context-menu layer (z-index 300) with its actions.
// The window owns everything installed. GUI thread only.

namespace vorn {

class CanvasContextMenuLayer;
class ToolPaletteLayer;
class WindowRootView;

struct CanvasTools {
    ToolPaletteLayer* palette = nullptr;
    CanvasContextMenuLayer* contextMenus = nullptr;
};

CanvasTools installCanvasTools(WindowRootView& root);

} // namespace vorn
