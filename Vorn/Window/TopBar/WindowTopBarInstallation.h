#pragma once

// Puts the window top bar into the root view, above the canvas and the
// Vault sidebar: the bar keeps its leading group over the sidebar's width
// (following its slide and resize), the sidebar's browser starts below the
// bar, and the root view lays its layers out again whenever the bar's height
// changes. It also queues a reconciliation of the tabs with the Vault each
// time the shared Vault manager announces a change of its files.
//
// The window owns the bar. The services, the settings presentation and the
// sidebar (optional) outlive it. GUI thread only.

namespace vorn {

class CanvasState;
class CatalystChromeState;
class EditorLayoutPreferences;
class SettingsPresentation;
class ThemeManager;
class ToastManager;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultManager;
class VaultSidebar;
class WindowRootView;
class WindowTopBar;
class WindowTopBarPreferences;

struct WindowTopBarServices {
    ThemeManager& theme;
    VaultCoordinator& coordinator;
    // Its changes of files reconcile the tabs; it names the tabs' canvases.
    VaultManager& vaultManager;
    // Where a new tab's canvas is made and a tab's canvas renamed.
    VaultBrowserViewModel& vaultBrowser;
    WindowTopBarPreferences& preferences;
    CatalystChromeState& chromeState;
    EditorLayoutPreferences& editorLayout;
    ToastManager& toasts;
};

WindowTopBar* installWindowTopBar(WindowRootView& root, CanvasState& canvasState,
                                  WindowTopBarServices services, SettingsPresentation& settings,
                                  VaultSidebar* sidebar = nullptr);

} // namespace vorn
