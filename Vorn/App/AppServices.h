#pragma once

// The application's services, made once by main() in the order the
// application starts them, and handed from here to whatever needs them:
// the window, its installers, the Vault coordinator, the canvas state
// manager, the agent bridge and the application entry. Whatever the code
// calls "the shared instance" of a service is the one object held here.
//
// A few services are still reached through their accessor elsewhere (the
// Vault manager, the CRDT coordinator, the node factory, the file system and
// the theme); for those the accessor's instance is the one held here, so
// that both see the same object. The canvas state manager is made here, over
// the toasts held here; its accessor serves only code handed none. The
// window's canvas state is main()'s. Lives as long as the application's
// event loop. GUI thread only.

#include "Vorn/AgentBridge/AgentBridge.h"
#include "Vorn/App/UpdaterPlugin.h"
#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Toasts/VaultPushNotificationCenter.h"
#include "Vorn/Vault/BrokenLinkDetector.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorNotifications.h"
#include "Vorn/Vault/Services/Monitor/OutOfSyncTracker.h"
#include "Vorn/Vault/SmartRefactor.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/auth/SessionManager.h"
#include "Vorn/editor/EditorLayoutPreferences.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "Vorn/sync/CanvasNoteCloudSyncService.h"
#include "Vorn/sync/CloudSyncSettingCenter.h"

#include <QSettings>
#include <memory>

namespace vorn {

class CanvasStateManager;
class CRDTCoordinator;
class FileSystemMonitor;
class NodeFactory;
class SidecarFileSystem;
class VaultManager;

class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The run's settings store (a private one under unit tests).
    QSettings& defaults;

    // The Vault's files, its references and their repair.
    VaultManager& vaultManager;
    const SidecarFileSystem& fileSystem;
    VaultDirectory vaultDirectory;
    // Where the sandbox Vault and the picked Vault folders are remembered.
    SandboxVaultStore sandboxStore;
    PickedVaultFolderStore pickedFolders;
    SmartRefactor smartRefactor;
    BrokenRefDetector brokenRefDetector;
    // What the file-system monitor learns of notes changed by other
    // programs, and of files out of step with the Vault.
    NoteChangeNotificationCenter noteChanges;
    OutOfSyncTracker outOfSyncTracker;
    // The recognizer of every canvas's handwriting.
    TesseractTextRecognizer textRecognizer;
    // The window's toasts, made before the canvas state manager that shows
    // some of them.
    ToastManager toasts;
    // The backend's AI step after a reading; no backend client is built in,
    // so it stays the not-configured one.
    AIRecognitionClient aiRecognition;
    // The monitor of the open Vault's folder, made when the coordinator
    // first starts monitoring (from then on it also follows the Vault
    // manager's validity).
    FileSystemMonitor& fileSystemMonitor();

    // The shared objects of the window, in their order: the theme, the
    // Vault coordinator, the canvas state manager (over the Vault manager
    // and the CRDT coordinator), sign-in.
    ThemeManager theme;
    VaultCoordinator vaultCoordinator;
    CRDTCoordinator& crdtCoordinator;
    // Where a changed sync setting is announced.
    CloudSyncSettingCenter cloudSyncSettings;
    // The fetch of an opened canvas's missing notes.
    CanvasNoteCloudSyncService noteCloudSync;
    CanvasStateManager& canvasStateManager;
    AuthState authState;
    AuthCoordinator authCoordinator;
    // The session source of the canvas catalogue's refresh.
    SessionManager catalogSessions;

    // The factory of new notes, the tutorial and the usage analytics.
    NodeFactory& nodeFactory;
    OnboardingManager onboarding;
    PostHogAnalyticsService analytics;
    // Where a Vault's push to GitHub announces its success, which the toasts
    // observe.
    VaultPushNotificationCenter pushes;

    // The cloud canvas services (they send nothing until the sync side
    // gives its own), the Vault browser's model and its canvas filter.
    CanvasCloudServices cloudServices;
    VaultBrowserViewModel vaultBrowser;
    CanvasFilter canvasFilter;

    // The editor's mode and layout preferences, kept in the application's
    // standard settings.
    QSettings editorSettings;
    EditorModeManager editorModes;
    EditorLayoutPreferences editorLayout;

    // Kept for the process, as the plug-in's library is.
    UpdaterPlugin& updater;
    AgentBridge agentBridge;

private:
    std::unique_ptr<FileSystemMonitor> fileSystemMonitor_;
};

} // namespace vorn
