#pragma once

// The application's own menus in the window's menu bar: the application
// menu ("Check for Updates…", "Quit"), the File menu ("New Canvas Tab",
// "Open Folder as Vault…", "Create Vault…") and the View menu (zoom and
// "Snap to Content"). Ctrl stands where the desktop has Command. Other menus
// (Canvas, Insert) join through their own install functions.
//
// The view commands are disabled while no canvas is open or a loaded canvas
// is being installed, and check that again when they act. A folder panel
// opens only while none is open.
//
// The zoom commands zoom about the centre of the canvas the window's layout
// leaves free. The window, canvas state, layout and coordinator outlive the
// menus. GUI thread only.

#include <QPointer>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;

namespace vorn {

class CanvasState;
struct CanvasWindowLayout;
class ThemeManager;
class VaultCoordinator;
struct ThemeProtocol;

struct ApplicationMenuActions {
    // "New Canvas Tab": a new canvas, opened in a new tab.
    std::function<void()> newCanvasTab;
    // "Check for Updates…".
    std::function<void()> checkForUpdates;
};

struct ApplicationMenus {
    QMenu* application = nullptr;
    QMenu* file = nullptr;
    QMenu* view = nullptr;
    QAction* checkForUpdates = nullptr;
    QAction* quit = nullptr;
    QAction* newCanvasTab = nullptr;
    QAction* openFolderAsVault = nullptr;
    QAction* createVault = nullptr;
    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    QAction* actualSize = nullptr;
    QAction* snapToContent = nullptr;
};

inline constexpr double menuZoomStep = 1.15;

ApplicationMenus installApplicationMenus(QMainWindow& window, CanvasState& canvasState,
                                         const CanvasWindowLayout& windowLayout,
                                         VaultCoordinator& coordinator, ApplicationMenuActions actions);

// "Open Folder as Vault…" (create false) and "Create Vault…" (create true).
void pickVaultFolder(VaultCoordinator& coordinator, bool create);

// The menu bar and its menus are the only parts of the window the desktop
// style paints: they take the window bar's colours of the selected theme,
// now and whenever it changes, so they follow light and dark with the rest.
void applyThemeToMenus(const ThemeProtocol& theme);
void followThemeInMenus(ThemeManager& theme);

} // namespace vorn
