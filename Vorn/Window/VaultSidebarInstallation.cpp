#include "Vorn/Window/VaultSidebarInstallation.h"

#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/VaultBrowserView.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultSidebar.h"
#include "Vorn/Vault/Screens/BlockingScreenView.h"
#include "Vorn/Vault/Screens/VaultFlowPresentation.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/WindowLayerStack.h"
#include "Vorn/Window/WindowRootView.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"

#include <QPointer>

namespace vorn {

VaultSidebar* installVaultSidebar(WindowRootView& root, CanvasState& canvasState,
                                  VaultSidebarServices services) {
    VaultCoordinator& coordinator = services.coordinator;
    VaultManager& vault = services.vaultManager;
    coordinator.setVaultManager(&vault);
    VaultBrowserViewModel& model = services.browser;
    model.setDelegate(&coordinator);
    model.setAuthState(&services.authState);
    ThemeManager& theme = services.theme;

    auto* sidebar = new VaultSidebar(model, coordinator, canvasState, theme, services.filter,
                                     services.directory, services.authState);
    sidebar->browser()->setTopInset(static_cast<int>(root.windowLayout().topBarHeight));
    QPointer<WindowRootView> window(&root);
    sidebar->onWidthChanged = [window](double width) {
        if (window)
            window->setVaultSidebarWidth(width);
    };
    root.addLayer(sidebar, WindowZ::vaultSidebar);
    root.setVaultSidebarWidth(sidebar->visibleWidth());

    // The blocking screen covers the window while the coordinator asks.
    auto* blocking = new BlockingScreenView(vault, theme);
    root.addLayer(blocking, WindowZ::blockingScreen);
    blocking->setVisible(coordinator.showBlockingScreen());
    QObject::connect(&coordinator, &VaultCoordinator::changed, blocking,
                     [blocking, &coordinator] { blocking->setVisible(coordinator.showBlockingScreen()); });

    // The Vault screens, the busy cover and the banner lie above everything.
    auto* flow = new VaultFlowPresentation(root, coordinator, vault, services.directory, services.authState,
                                           services.authCoordinator, theme, canvasState);
    root.addLayer(flow->host(), WindowZ::vaultFlow);
    flow->updateHostMask();
    return sidebar;
}

} // namespace vorn
