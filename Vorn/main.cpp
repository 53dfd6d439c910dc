#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Inspectors/InspectorWindowPanels.h"
#include "Vorn/Vault/Screens/BrokenRefRepairSheet.h"
#include "Vorn/Vault/Services/BrokenLinkDetector.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/Services/SmartRefactor.h"
#include "Vorn/Vault/VaultSidebarInstallation.h"
#include "Vorn/Window/CanvasLayers.h"
#include "Vorn/Window/WindowRootView.h"
#include "Vorn/editor/FloatingEditorContainer.h"
#include "Vorn/settings/ThemeManager.h"
#include "VornCore/Base/Log.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

// Opens the Vault folder given on the command line and its last canvas; the
// window shows its empty state until then, or for good when that fails.
QCoro::Task<void> openVault(QString folder, QPointer<vorn::CanvasState> state) {
    using vorn::VaultManager;
    const auto opened = co_await VaultManager::shared().initialize(
        QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()),
        VaultManager::VaultOrigin::userSelectedFolder, std::nullopt, std::nullopt);
    if (!opened || !state) {
        vorn::Log::print(QStringLiteral("⚠️ Vorn: could not open the Vault at ") + folder);
        co_return;
    }
    (void)co_await vorn::CanvasStateManager::shared().openInitialCanvas(*state, true);
    if (state)
        vorn::CanvasStateManager::shared().setupAutoSave(*state);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vorn");
    QApplication::setOrganizationName("Vorn");

    // The reference rewriter and the broken-reference detector of the Vault.
    vorn::SmartRefactor smartRefactor(vorn::VaultManager::shared(), vorn::SidecarFileSystem::standard());
    vorn::BrokenRefDetector brokenRefDetector(vorn::VaultManager::shared(),
                                              vorn::SidecarFileSystem::standard());
    vorn::BrokenRefDetector::setShared(&brokenRefDetector);
    vorn::installBrokenRefRepairSheet(vorn::ThemeManager::shared());

    // The canvas render layers, before the root view installs them.
    vorn::registerStandardCanvasLayers();
    vorn::FloatingEditorContainer::install();
    // The inspectors and pickers, before the root view takes its panels.
    vorn::registerWindowPanels(vorn::withInspectorPanels(vorn::registeredWindowPanels()));

    // The one window of the application and its live canvas model.
    vorn::CanvasState canvasState;
    QMainWindow window;
    window.setWindowTitle("Vorn");
    window.resize(1280, 800);
    auto* root = new vorn::WindowRootView(canvasState, vorn::ThemeManager::shared());
    vorn::installVaultSidebar(*root, canvasState);
    window.setCentralWidget(root);
    window.show();

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && QFileInfo(arguments.at(1)).isDir()) {
        const QString folder = arguments.at(1);
        QTimer::singleShot(0, [folder, state = QPointer(&canvasState)] { openVault(folder, state); });
    }
    const int status = app.exec();
    delete window.takeCentralWidget();
    vorn::BrokenRefDetector::setShared(nullptr);
    return status;
}
