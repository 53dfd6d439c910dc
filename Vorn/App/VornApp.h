#pragma once

// The application entry's live part: it holds the window's canvas state and
// the shared objects, runs the start-up task over them (as its
// `StartupServices`), keeps live sync following the open canvas, its notes
// and the signed-in user, reacts to the application's phases and routes
// opened URLs.
//
//   start-up     VornAppStartup.cpp   (the steps of StartupTask.h)
//   live sync    VornAppLiveSync.cpp  (note notifications, session changes)
//   phases, URLs VornAppScenePhase.cpp
//
// The phases as a desktop window has them: active when the application has
// focus, inactive when another has, background when the window is
// minimised or hidden. Going to the background saves the open canvas and
// commits it to its CRDT document (not awaited); closing the window and
// quitting run the same save and commit and wait for them (`saveAndCommit`).
//
// The canvas state and every service outlive this object. GUI thread only.

#include "Vorn/App/StartupTask.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QSettings;

namespace vorn {

class AgentBridge;
class AuthCoordinator;
class AuthState;
class CanvasCloudServices;
class CanvasState;
class CanvasStateManager;
class CRDTCoordinator;
class NoteChangeNotificationCenter;
class OnboardingManager;
class PostHogAnalyticsService;
class ToastManager;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultManager;
struct NoteNode;

class VornApp final : public QObject, public StartupServices {
    Q_OBJECT

public:
    enum class ScenePhase { active, inactive, background };

    struct Services {
        VaultManager& vaultManager;
        VaultCoordinator& vaultCoordinator;
        CanvasStateManager& canvasStateManager;
        AuthState& authState;
        AuthCoordinator& authCoordinator;
        QSettings& defaults;
        AgentBridge& agentBridge;
        // Where the file-system monitor posts notes changed by other programs.
        NoteChangeNotificationCenter& noteChanges;
        // The tutorial an opened Vault is handed to.
        OnboardingManager& onboarding;
        // Where the application's events and its signed-in user are reported.
        PostHogAnalyticsService& analytics;
        // The cloud canvas services the start-up and activation passes go
        // through, and the Vault browser that learns the sign-in state.
        CanvasCloudServices& cloudServices;
        VaultBrowserViewModel& vaultBrowser;
        // The CRDT side: its Vault, its workspace, live sync and note ingestion.
        CRDTCoordinator& crdtCoordinator;
        // The window's toasts (the expired session's).
        ToastManager& toasts;
    };

    VornApp(CanvasState& canvasState, Services services, QStringList arguments, QObject* parent = nullptr);

    CanvasState& canvasState() const { return canvasState_; }

    // Installs the handlers of the root content (canvas path, nodes, note
    // notifications, session) and of the window content (sign-in provider).
    void installHandlers();
    QCoro::Task<> start() { return runStartup(*this); }

    // --- Live sync ---
    void updateLiveSync(bool force, bool keepConnection);
    void handleNoteContentChanged(const QUrl& path, const QString& markdown);
    void handleNoteDeleted(const QUrl& path);
    void handleCloudSyncSettingChanged();
    void handleNodesChange(const std::vector<NoteNode>& oldNodes, const std::vector<NoteNode>& newNodes);
    void handleSessionUserChange();
    void showSessionExpiredToast();
    const std::optional<QString>& lastLiveSyncCanvasDocId() const { return lastLiveSyncCanvasDocId_; }
    const QStringList& lastLiveSyncNoteDocIds() const { return lastLiveSyncNoteDocIds_; }

    // --- Phases and URLs ---
    void handleScenePhaseChange(ScenePhase phase);
    void routeOpenedURL(const QUrl& url);
    // The browser sign-in's callback: true when it took the URL. The
    // default takes none (the browser sign-in runner is not built in).
    std::function<bool(const QUrl&)> handleAuthCallback;
    // Writes the open canvas now and commits it to its CRDT document; also
    // flushes a save still waiting for its debounce.
    QCoro::Task<> saveAndCommit();
    // Returns once every queued note write, of canvas notes and of the
    // stand-alone note, has finished (a failure is logged; it showed its own
    // message).
    QCoro::Task<> waitForNoteWrites();

    // --- StartupServices ---
    bool isRunningUnitTests() const override;
    QStringList arguments() const override { return arguments_; }
    void prepareVaultSetup() override;
    QCoro::Task<> restoreActiveVault() override;
    std::optional<QUrl> vaultRoot() const override;
    std::optional<QString> signedInUserID() const override;
    void configureCRDTVault(const QUrl& vaultRoot) override;
    void configureWorkspaceRuntime(const std::optional<QUrl>& vaultRoot,
                                   const std::optional<QString>& userID) override;
    QCoro::Task<> bootstrapCRDTIfNeeded() override;
    void wireSyncToSession() override;
    bool needsTutorialHandOver() const override;
    QCoro::Task<std::optional<VaultError>> handOverToTutorial() override;
    void reportVaultError(VaultError error) override;
    void installAutoSave() override;
    void updateLiveSync() override { updateLiveSync(true, false); }
    void capture(const QString& event) override;
    void identifyAnalyticsUser() override;
    void shareAuthStateWithBrowser() override;
    bool hasValidSession() const override;
    void startCloudCanvasPass() override;

    // The Vault folder named on the command line, if any.
    std::optional<QUrl> commandLineVaultFolder() const;

private:
    void stopLiveSync();
    bool hasRestorableSession() const;
    QCoro::Task<> syncCloudCanvases(QString accessToken, bool serverUpdatesAllowed);

    CanvasState& canvasState_;
    Services services_;
    QStringList arguments_;
    std::optional<QString> lastLiveSyncCanvasDocId_;
    QStringList lastLiveSyncNoteDocIds_;
    std::vector<NoteNode> lastNodes_;
    std::optional<QString> lastUserID_;
    bool lastHadValidSession_ = false;
};

} // namespace vorn
