#include "Vorn/AgentBridge/AgentBridge.h"
#include "Vorn/App/AppServices.h"
#include "Vorn/App/ApplicationMenus.h"
#include "Vorn/App/SingleInstance.h"
#include "Vorn/App/StartupTime.h"
#include "Vorn/App/UpdaterPlugin.h"
#include "Vorn/App/VornApp.h"
#include "Vorn/App/WindowLifecycle.h"
#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/BrokenLinkDetector.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/SmartRefactor.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/BrokenRefRepairSheet.h"
#include "Vorn/Window/CanvasCreationCommands.h"
#include "Vorn/Window/CanvasLayers.h"
#include "Vorn/Window/CanvasToolsInstallation.h"
#include "Vorn/Window/CanvasView.h"
#include "Vorn/Window/FloatingEditorContainer.h"
#include "Vorn/Window/InspectorWindowPanels.h"
#include "Vorn/Window/SnapToContentButton.h"
#include "Vorn/Window/TopBar/CanvasTabCommands.h"
#include "Vorn/Window/TopBar/SettingsPresentation.h"
#include "Vorn/Window/TopBar/WindowTopBar.h"
#include "Vorn/Window/TopBar/WindowTopBarInstallation.h"
#include "Vorn/Window/TopBar/WindowTopBarPreferences.h"
#include "Vorn/Window/VaultSidebarInstallation.h"
#include "Vorn/Window/WindowChrome.h"
#include "Vorn/Window/WindowRootView.h"
#include "Vorn/Window/WindowServices.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Base/Log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

// The analytics client needs a project token and a host; without both the
// application runs without analytics.
void configureAnalytics(const vorn::PostHogAnalyticsService& analytics) {
    if (vorn::AppSupportRoot::isRunningUnitTests())
        return;
    const QString token = qEnvironmentVariable("VORN_POSTHOG_PROJECT_TOKEN").trimmed();
    const QString host = qEnvironmentVariable("VORN_POSTHOG_HOST").trimmed();
    if (token.isEmpty() || host.isEmpty() || !analytics.isConfigured())
        vorn::Log::print("ℹ️ VornApp: analytics is disabled (set VORN_POSTHOG_PROJECT_TOKEN and "
                         "VORN_POSTHOG_HOST)");
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vorn");
    QApplication::setOrganizationName("Vorn");
    QApplication::setDesktopFileName("vorn");
    const QStringList arguments = QApplication::arguments();

    // One Vorn per user: a second start hands its URLs over and ends.
    vorn::SingleInstance instance(vorn::SingleInstance::defaultName());
    if (instance.forwardToRunningInstance(vorn::SingleInstance::forwardableURLs(arguments)))
        return 0;
    instance.listen();

    // The application's services, the Vault's reference rewriter and
    // broken-reference detector first.
    vorn::AppServices services;
    vorn::installBrokenRefRepairSheet(services.brokenRefDetector, services.theme, services.toasts);

    // The canvas render layers, before the root view installs them.
    vorn::registerStandardCanvasLayers();
    vorn::FloatingEditorContainer::install(services.editorModes, services.editorLayout, services.theme,
                                           services.toasts);
    // The inspectors and pickers, before the root view takes its panels.
    vorn::registerWindowPanels(vorn::withInspectorPanels(vorn::registeredWindowPanels(), services.defaults,
                                                         services.vaultManager, services.theme));

    // The shared objects, in their order: the window's canvas state, the
    // theme, the Vault coordinator, the canvas state manager, sign-in.
    // The relations and excerpt subsystems are not installed yet: their
    // services do nothing.
    vorn::CanvasRelationService canvasRelations;
    vorn::CanvasExcerptService canvasExcerpts;
    vorn::CanvasState canvasState({services.vaultManager, canvasRelations, canvasExcerpts,
                                   services.textRecognizer, services.aiRecognition,
                                   services.crdtCoordinator});
    vorn::ThemeManager& theme = services.theme;
    vorn::VaultCoordinator& coordinator = services.vaultCoordinator;
    vorn::VornApp vornApp(canvasState,
                          {services.vaultManager, coordinator, services.canvasStateManager,
                           services.authState, services.authCoordinator, services.defaults,
                           services.agentBridge, services.noteChanges, services.onboarding,
                           services.analytics, services.cloudServices, services.vaultBrowser,
                           services.crdtCoordinator, services.toasts},
                          arguments);
    configureAnalytics(services.analytics);
    vornApp.capture(QStringLiteral("app_opened"));
    services.updater.startUpdaterPlugin();

    // The one window.
    vorn::SettingsPresentation settingsPresentation;
    vorn::WindowTopBarPreferences topBarPreferences(services.defaults, QStringLiteral("mac"));
    vorn::CatalystChromeState chromeState;
    vorn::CanvasWindowLayout windowLayout;
    QMainWindow window;
    window.setWindowTitle("Vorn");
    window.resize(1280, 800);
    auto* root = new vorn::WindowRootView(
        canvasState, windowLayout, theme,
        vorn::WindowServices{services.vaultManager, services.canvasStateManager, services.nodeFactory,
                             services.onboarding, coordinator, services.analytics, services.toasts});
    vorn::reportFirstCanvasFrame(root->canvasView().host().layerStack(), canvasState, sinceStart);
    auto* sidebar = vorn::installVaultSidebar(*root, canvasState,
                                              {coordinator, services.vaultManager, services.vaultBrowser,
                                               services.canvasFilter, services.vaultDirectory,
                                               services.authState, services.authCoordinator, theme});
    vorn::installSnapToContentButton(*root, theme);
    // The top bar with the canvas tabs, and the Canvas menu.
    auto* topBar =
        vorn::installWindowTopBar(*root, canvasState,
                                  {theme, coordinator, services.vaultManager, services.vaultBrowser,
                                   topBarPreferences, chromeState, services.editorLayout, services.toasts},
                                  settingsPresentation, sidebar);
    // The application's menus first: the Canvas and Insert menus add their
    // items to its File and View menus instead of making second ones.
    QPointer<vorn::WindowRootView> rootView(root);
    vorn::installApplicationMenus(window, canvasState, windowLayout, coordinator,
                                  {[rootView] {
                                       if (rootView)
                                           rootView->newCanvas();
                                   },
                                   [&services] { services.updater.checkForUpdates(); }});
    vorn::followThemeInMenus(theme);
    vorn::installCanvasMenu(window, canvasState.canvasTabs(), &settingsPresentation);
    vorn::installCanvasTools(*root);
    vorn::installInsertMenu(window, *root);
    window.setCentralWidget(root);
    topBar->setWindowChrome(new vorn::QtWindowChrome(window, chromeState));
    vorn::WindowLifecycle lifecycle(window, vornApp);
    lifecycle.closeOnTerminationSignals();
    vornApp.installHandlers();

    QObject::connect(&instance, &vorn::SingleInstance::urlReceived, &vornApp, &vorn::VornApp::routeOpenedURL);
    QObject::connect(&instance, &vorn::SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();

    // The agent bridge as soon as the window shows; the start-up task once
    // the content is shown.
    services.agentBridge.attach(canvasState);
    QTimer::singleShot(0, &vornApp, [&vornApp, arguments] {
        vornApp.start();
        for (const QUrl& url : vorn::SingleInstance::forwardableURLs(arguments))
            vornApp.routeOpenedURL(url);
    });
    const int status = app.exec();
    delete window.takeCentralWidget();
    return status;
}
