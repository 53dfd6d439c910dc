#include "Vorn/App/AppServices.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitor.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorVault.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/sync/CRDTCoordinator.h"

namespace vorn {

AppServices::AppServices()
    : defaults(AppSupportRoot::defaults()), vaultManager(VaultManager::shared()),
      fileSystem(SidecarFileSystem::standard()), sandboxStore(std::nullopt, defaults, std::nullopt),
      pickedFolders(defaults), smartRefactor(vaultManager, fileSystem),
      brokenRefDetector(vaultManager, fileSystem), crdtCoordinator(CRDTCoordinator::shared()),
      // Never destroyed, like the accessor's: a pending save may still reach
      // it while the application ends.
      canvasStateManager(*new CanvasStateManager(vaultManager, crdtCoordinator, toasts, 2.0)),
      catalogSessions(authState), nodeFactory(NodeFactory::shared()),
      vaultBrowser(vaultManager, canvasStateManager, cloudServices), canvasFilter(vaultManager),
      editorModes(editorSettings), editorLayout(editorSettings, QStringLiteral("mac"), true),
      updater(*new UpdaterPlugin) {
    vaultManager.setReferenceIntegrity(&smartRefactor);
    canvasStateManager.setNoteCloudSync(&noteCloudSync);
    canvasStateManager.setTextRecognizer(&textRecognizer);
    canvasStateManager.setAIRecognitionClient(&aiRecognition);
    toasts.observePushes(pushes);
    vaultCoordinator.setCanvasStateManager(&canvasStateManager);
    vaultCoordinator.setOnboarding(&onboarding);
    vaultCoordinator.setCatalogSessionManager(&catalogSessions);
    vaultCoordinator.setCloudSyncSettingCenter(&cloudSyncSettings);
    vaultCoordinator.setDirectory(&vaultDirectory);
    vaultCoordinator.setSandboxStore(&sandboxStore);
    vaultCoordinator.setPickedFolders(&pickedFolders);
    vaultCoordinator.setCloudServices(&cloudServices);
    VaultCoordinatorHooks hooks;
    hooks.startMonitoring = [this] { return fileSystemMonitor().startMonitoring(); };
    hooks.stopMonitoring = [this] { return fileSystemMonitor().stopMonitoring(); };
    vaultCoordinator.setHooks(std::move(hooks));
}

AppServices::~AppServices() = default;

FileSystemMonitor& AppServices::fileSystemMonitor() {
    if (!fileSystemMonitor_)
        fileSystemMonitor_ =
            std::make_unique<FileSystemMonitor>(FileSystemMonitorVault::forVaultManager(vaultManager),
                                                smartRefactor, outOfSyncTracker, noteChanges, true);
    return *fileSystemMonitor_;
}

} // namespace vorn
