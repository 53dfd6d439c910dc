#include "Vorn/App/StartupTask.h"

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Records each step by name; the awaited steps yield to the event loop once.
class RecordingStartup : public StartupServices {
public:
    bool underUnitTests = false;
    QStringList args{QStringLiteral("Vorn")};
    std::optional<QUrl> root = QUrl::fromLocalFile(QStringLiteral("/vault"));
    std::optional<QString> user;
    bool tutorialNeeded = true;
    std::optional<VaultError> tutorialFailure;
    bool validSession = false;
    std::vector<std::string> steps;

    bool isRunningUnitTests() const override { return underUnitTests; }
    QStringList arguments() const override { return args; }
    void prepareVaultSetup() override { steps.push_back("prepareVaultSetup"); }
    QCoro::Task<> restoreActiveVault() override {
        steps.push_back("restoreActiveVault");
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        steps.push_back("restored");
    }
    std::optional<QUrl> vaultRoot() const override { return root; }
    std::optional<QString> signedInUserID() const override { return user; }
    void configureCRDTVault(const QUrl& vaultRoot) override {
        steps.push_back("configureCRDTVault " + vaultRoot.toLocalFile().toStdString());
    }
    void configureWorkspaceRuntime(const std::optional<QUrl>& vaultRoot,
                                   const std::optional<QString>& userID) override {
        steps.push_back("configureWorkspaceRuntime " +
                        (vaultRoot ? vaultRoot->toLocalFile().toStdString() : std::string("none")) + " " +
                        (userID ? userID->toStdString() : std::string("none")));
    }
    QCoro::Task<> bootstrapCRDTIfNeeded() override {
        steps.push_back("bootstrapCRDTIfNeeded");
        co_return;
    }
    void wireSyncToSession() override { steps.push_back("wireSyncToSession"); }
    bool needsTutorialHandOver() const override { return tutorialNeeded; }
    QCoro::Task<std::optional<VaultError>> handOverToTutorial() override {
        steps.push_back("handOverToTutorial");
        co_return tutorialFailure;
    }
    void reportVaultError(VaultError error) override {
        steps.push_back("reportVaultError " + error.errorDescription().toStdString());
    }
    void installAutoSave() override { steps.push_back("installAutoSave"); }
    void updateLiveSync() override { steps.push_back("updateLiveSync"); }
    void capture(const QString& event) override { steps.push_back("capture " + event.toStdString()); }
    void identifyAnalyticsUser() override { steps.push_back("identifyAnalyticsUser"); }
    void shareAuthStateWithBrowser() override { steps.push_back("shareAuthStateWithBrowser"); }
    bool hasValidSession() const override { return validSession; }
    void startCloudCanvasPass() override { steps.push_back("startCloudCanvasPass"); }
};

std::vector<std::string> run(RecordingStartup& startup) {
    QCoro::waitFor(runStartup(startup));
    return startup.steps;
}

TEST(AppStartupTaskTests, RunsEveryStepInOrderForASignedInUserWithAVault) {
    RecordingStartup startup;
    startup.user = QStringLiteral("user-1");
    startup.validSession = true;
    EXPECT_EQ(run(startup),
              (std::vector<std::string>{
                  "prepareVaultSetup", "restoreActiveVault", "restored", "configureCRDTVault /vault",
                  "configureWorkspaceRuntime /vault user-1", "bootstrapCRDTIfNeeded", "wireSyncToSession",
                  "handOverToTutorial", "installAutoSave", "updateLiveSync", "capture vault_init_succeeded",
                  "identifyAnalyticsUser", "shareAuthStateWithBrowser", "startCloudCanvasPass"}));
}

TEST(AppStartupTaskTests, WithoutAVaultTheCoordinatorIsNotConfiguredAndNoCloudPassRuns) {
    RecordingStartup startup;
    startup.root.reset();
    startup.tutorialNeeded = false;
    EXPECT_EQ(run(startup),
              (std::vector<std::string>{"prepareVaultSetup", "restoreActiveVault", "restored",
                                        "configureWorkspaceRuntime none none", "bootstrapCRDTIfNeeded",
                                        "wireSyncToSession", "installAutoSave", "updateLiveSync",
                                        "capture vault_init_succeeded", "identifyAnalyticsUser",
                                        "shareAuthStateWithBrowser"}));
}

TEST(AppStartupTaskTests, AFailedTutorialHandOverIsReportedAndStartUpGoesOn) {
    RecordingStartup startup;
    startup.tutorialFailure = VaultError::operationFailed(QStringLiteral("no canvas"));
    const auto steps = run(startup);
    const auto at = std::find(steps.begin(), steps.end(), "handOverToTutorial");
    ASSERT_NE(at, steps.end());
    ASSERT_NE(at + 1, steps.end());
    EXPECT_TRUE((at + 1)->starts_with("reportVaultError "));
    EXPECT_NE(std::find(steps.begin(), steps.end(), "capture vault_init_succeeded"), steps.end());
}

TEST(AppStartupTaskTests, UnitTestsAndTheTestRunArgumentSkipEverything) {
    struct Row {
        bool underUnitTests;
        QStringList args;
        bool runs;
    };
    const std::vector<Row> rows{
        {true, {"Vorn"}, false},
        {false, {"Vorn", "-test-run"}, false},
        {false, {"Vorn", "/vault", "-test-run"}, false},
        // Only the exact element counts.
        {false, {"Vorn", "--test-run"}, true},
        {false, {"Vorn", "-test-run=1"}, true},
    };
    for (const Row& row : rows) {
        RecordingStartup startup;
        startup.underUnitTests = row.underUnitTests;
        startup.args = row.args;
        EXPECT_EQ(!run(startup).empty(), row.runs) << row.args.join(' ').toStdString();
    }
}

} // namespace
} // namespace vorn
