#pragma once

// Docks the Vault side of the window: the Vault sidebar at the window's
// leading edge (its width kept clear of the canvas), the key-folder
// blocking screen while the coordinator asks for it, and the lifecycle
// screens (missing Vault, creation sheet). It also makes the shared
// coordinator the browser model's delegate and lets it follow the shared
// Vault manager's validity. The services outlive the window, which owns
// everything installed. GUI thread only.

namespace vorn {

class AuthCoordinator;
class AuthState;
class CanvasFilter;
class CanvasState;
class ThemeManager;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultDirectory;
class VaultManager;
class VaultSidebar;
class WindowRootView;

struct VaultSidebarServices {
    VaultCoordinator& coordinator;
    VaultManager& vaultManager;
    VaultBrowserViewModel& browser;
    CanvasFilter& filter;
    VaultDirectory& directory;
    AuthState& authState;
    AuthCoordinator& authCoordinator;
    ThemeManager& theme;
};

VaultSidebar* installVaultSidebar(WindowRootView& root, CanvasState& canvasState,
                                  VaultSidebarServices services);

} // namespace vorn
