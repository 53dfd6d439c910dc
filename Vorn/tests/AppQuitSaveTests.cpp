#include "Vorn/AgentBridge/AgentBridge.h"
#include "Vorn/App/VornApp.h"
#include "Vorn/App/WindowLifecycle.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorNotifications.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/sync/CanvasCloudServices.h"

#include "CanvasStateManagerTestSupport.h"

#include <QMainWindow>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::makeNode;
using testing::waitUntil;

// An open canvas with one saved node and a second one, added as an edit
// is, still waiting for the two-second save debounce and its operation for
// the CRDT debounce.
class AppQuitSaveTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        canvasURL = writeCanvas("Open", {makeNode("Saved")});
        ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(canvasURL, *state, false)));
        csm->setSaveDebounceInterval(2.0);
        csm->setCRDTFlushDebounceInterval(2.0);
        csm->setupAutoSave(*state);
        csm->bindCRDTOperations(*state);
        browser = std::make_unique<VaultBrowserViewModel>(*manager, *csm, cloud);
        app = std::make_unique<VornApp>(*state,
                                        VornApp::Services{*manager, vaultCoordinator, *csm, auth, router,
                                                          defaults, agentBridge, noteChanges, onboarding,
                                                          analytics, cloud, *browser, appCRDT, toasts},
                                        QStringList{"Vorn"});
        ASSERT_TRUE(state->addNode(makeNode("Unsaved")));
        drain();
        ASSERT_TRUE(csm->hasPendingSaves());
        ASSERT_TRUE(csm->hasPendingCRDTFlush());
        coordinator.calls.clear();
    }
    size_t savedNodes() {
        auto loaded = manager->loadCanvas(canvasURL, false);
        EXPECT_TRUE(loaded);
        return loaded ? loaded->nodes.size() : 0;
    }
    AuthState auth;
    AuthCoordinator router;
    AgentBridge agentBridge;
    NoteChangeNotificationCenter noteChanges;
    VaultCoordinator vaultCoordinator;
    OnboardingManager onboarding;
    PostHogAnalyticsService analytics;
    CanvasCloudServices cloud;
    std::unique_ptr<VaultBrowserViewModel> browser;
    // The application's own coordinator, apart from the recording one the
    // canvas state manager commits to.
    CRDTCoordinator appCRDT;
    QUrl canvasURL;
    std::unique_ptr<VornApp> app;
};

TEST_F(AppQuitSaveTests, QuittingInsideTheSaveDebounceWritesAndCommitsBeforeTheEnd) {
    ASSERT_EQ(savedNodes(), 1u);
    QWidget window;
    WindowLifecycle lifecycle(window, *app);
    lifecycle.saveAndWait(); // what the application runs on aboutToQuit
    EXPECT_EQ(savedNodes(), 2u);
    // One commit, and it carries the node's operation.
    EXPECT_EQ(coordinator.count("commitCanvasOperations Open.json"), 1);
    EXPECT_EQ(coordinator.count("commitCanvasOperations Open.json 1"), 1);
    EXPECT_EQ(coordinator.count("flushDiskWrites"), 1);
}

TEST_F(AppQuitSaveTests, ClosingTheWindowWaitsForTheSaveThenCloses) {
    QMainWindow window;
    WindowLifecycle lifecycle(window, *app);
    window.show();
    window.close();
    EXPECT_TRUE(lifecycle.isClosing());
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(savedNodes(), 2u);
    EXPECT_EQ(coordinator.count("commitCanvasOperations Open.json"), 1);
}

TEST_F(AppQuitSaveTests, MinimisingTheWindowSavesWithoutWaiting) {
    QMainWindow window;
    WindowLifecycle lifecycle(window, *app);
    window.show();
    window.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("flushDiskWrites") == 1; }));
    EXPECT_EQ(savedNodes(), 2u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AppQuitSaveTests, WithoutAnOpenCanvasNothingIsWritten) {
    state->setCurrentCanvasPath(std::nullopt);
    QCoro::waitFor(app->saveAndCommit());
    EXPECT_TRUE(coordinator.calls.empty());
}

} // namespace
} // namespace vorn
