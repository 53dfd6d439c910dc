#pragma once

// Docks the Vault side of the window: the Vault sidebar at the window's
// leading edge (its width kept clear of the canvas), the key-folder
// blocking screen while the coordinator asks for it, and the lifecycle
// screens (missing Vault, creation sheet). It also makes the shared
// coordinator the browser model's delegate and lets it follow the shared
// Vault manager's validity. Uses the process-wide shared objects; the
// window owns everything installed. GUI thread only.

namespace vorn {

class CanvasState;
class VaultSidebar;
class WindowRootView;

VaultSidebar* installVaultSidebar(WindowRootView& root, CanvasState& canvasState);

} // namespace vorn
