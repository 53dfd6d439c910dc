#include "Vorn/Window/TopBar/WindowTopBarInstallation.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/VaultBrowserView.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultSidebar.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/TopBar/SettingsPresentation.h"
#include "Vorn/Window/TopBar/WindowTopBar.h"
#include "Vorn/Window/TopBar/WindowTopBarPreferences.h"
#include "Vorn/Window/WindowChrome.h"
#include "Vorn/Window/WindowLayerStack.h"
#include "Vorn/Window/WindowRootView.h"
#include "Vorn/editor/EditorLayoutPreferences.h"

#include <QPointer>

namespace vorn {

WindowTopBar* installWindowTopBar(WindowRootView& root, CanvasState& canvasState,
                                  WindowTopBarServices services, SettingsPresentation& settings,
                                  VaultSidebar* sidebar) {
    CanvasTabsController& tabs = canvasState.canvasTabs();
    VaultManager& vault = services.vaultManager;
    VaultBrowserViewModel& browser = services.vaultBrowser;
    tabs.canvasTitleReader = [&vault](const QUrl& url) { return vault.canvasTitle(url); };
    tabs.untitledCanvasCreator = [&browser] { return browser.createUntitledCanvas(); };
    QPointer<SettingsPresentation> presentation(&settings);
    auto* bar = new WindowTopBar(
        WindowTopBarEnvironment{tabs, canvasState, root.windowLayout(), services.theme, services.coordinator,
                                services.preferences, services.chromeState, services.editorLayout,
                                services.vaultManager, services.vaultBrowser, services.toasts},
        Binding<bool>{[presentation] { return presentation && presentation->isPresented(); },
                      [presentation](bool shown) {
                          if (presentation)
                              presentation->setIsPresented(shown);
                      }});
    root.addLayer(bar, WindowZ::topBar);

    QPointer<VaultSidebar> column(sidebar);
    QPointer<CanvasState> state(&canvasState);
    const auto followHeight = [column, state](double height) {
        if (column)
            column->browser()->setTopInset(static_cast<int>(height));
        // The root view lays its layers out again on the canvas state's next change.
        if (state)
            emit state->objectWillChange();
    };
    QObject::connect(bar, &WindowTopBar::heightPublished, bar, followHeight);
    followHeight(bar->barHeight());
    if (sidebar) {
        bar->setSidebarWidth(sidebar->visibleWidth());
        auto previous = sidebar->onWidthChanged;
        QPointer<WindowTopBar> shown(bar);
        sidebar->onWidthChanged = [previous, shown](double width) {
            if (previous)
                previous(width);
            if (shown)
                shown->setSidebarWidth(width);
        };
    }

    // Files changed under the open tabs: bring the strip and the canvas back
    // in line, as one step of the window's switch queue.
    QPointer<CanvasTabsController> controller(&tabs);
    QObject::connect(&services.vaultManager, &VaultManager::objectWillChange, bar, [controller] {
        [](QPointer<CanvasTabsController> t) -> QCoro::Task<void> {
            if (!t)
                co_return;
            const std::optional<QUuid> vaultID = t->vaultID();
            CanvasTabsController::SwitchOperation reconcile = [t, vaultID] {
                return t->reconcileWithVault(vaultID);
            };
            (void)co_await t->performSwitch(std::move(reconcile));
        }(controller);
    });
    return bar;
}

} // namespace vorn
