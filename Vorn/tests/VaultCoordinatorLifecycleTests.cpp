// The coordinator's Vault lifecycle on real temporary Vaults: the launch
// restore, opening a folder as the Vault with its rollback, folder checks,
// sandbox Vaults, the sync switch and the stand-alone editor's save chain.
// The change monitor, the canvas save step and the tutorial are recorded
// (and failed where a test asks) through the coordinator's seams.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/sync/CloudSyncSettingCenter.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"
#include "TestFolderRemoval.h"
#include "VaultManagerFixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

namespace vorn {
namespace {

using testing::run;
using Origin = VaultManager::VaultOrigin;

// The tutorial's part of a Vault open, recorded; it fails when asked.
class RecordingOnboarding : public OnboardingManager {
public:
    std::vector<std::string>* events = nullptr;
    std::optional<VaultError> failOpen;
    std::function<void()> onOpen;
    QCoro::Task<std::expected<void, VaultError>> handleVaultOpened(CanvasState&, CanvasStateManager&,
                                                                   bool) override {
        events->push_back("opened");
        if (onOpen)
            onOpen();
        if (failOpen)
            co_return std::unexpected(*failOpen);
        co_return std::expected<void, VaultError>{};
    }
    void resetForVaultSwitch() override { events->push_back("reset"); }
};

class VaultCoordinatorLifecycleTests : public testing::VaultManagerFixture {
protected:
    VaultCoordinatorLifecycleTests()
        : defaults(folder.path("defaults.ini"), QSettings::IniFormat), picked(defaults),
          sandbox(folder.url("Documents"), defaults, folder.url("SandboxIndex")),
          canvasStates(*manager, CRDTCoordinator::shared(), toasts, 2.0) {
        QDir().mkpath(folder.path("Documents"));
        onboarding.events = &events;
        coordinator.setVaultManager(manager.get());
        coordinator.setPickedFolders(&picked);
        coordinator.setSandboxStore(&sandbox);
        coordinator.setOnboarding(&onboarding);
        canvasStates.setTextRecognizer(&recognizer);
        canvasStates.setAIRecognitionClient(&aiRecognition);
        coordinator.setCanvasStateManager(&canvasStates);
        coordinator.bindCanvasState(canvasState);
        VaultCoordinatorHooks hooks;
        hooks.startMonitoring = [this]() -> QCoro::Task<> {
            events.push_back("start");
            co_return;
        };
        hooks.stopMonitoring = [this]() -> QCoro::Task<> {
            events.push_back("stop");
            co_return;
        };
        hooks.settleAndSaveCanvas = [this](CanvasState&,
                                           CanvasStateManager&) -> QCoro::Task<std::expected<void, QString>> {
            events.push_back("settle");
            if (failSettle)
                co_return std::unexpected(*failSettle);
            co_return std::expected<void, QString>{};
        };
        coordinator.setHooks(std::move(hooks));
    }

    // Every test starts with the fixture's Vault open as a sandbox Vault;
    // those about a window without one reset the manager first.
    void SetUp() override { openOrFail(); }

    // A folder with a sidecar of this device, not open.
    QUuid addVaultFolder(const QString& name, bool synced = false) {
        const QUrl url = folder.url(name);
        QDir().mkpath(url.toLocalFile());
        auto sidecar = manager->sidecarStore().resolveSidecar(
            url, std::nullopt, synced, name, true,
            [](const VaultSidecar&) -> std::expected<void, VaultError> { return {}; });
        EXPECT_TRUE(sidecar) << sidecar.error();
        return sidecar ? sidecar->record.id : QUuid();
    }

    QString openPath() const {
        return manager->vaultPath() ? QDir::cleanPath(manager->vaultPath()->toLocalFile()) : QString();
    }

    QSettings defaults;
    ToastManager toasts;
    PickedVaultFolderStore picked;
    SandboxVaultStore sandbox;
    TesseractTextRecognizer recognizer;
    AIRecognitionClient aiRecognition;
    CanvasStateManager canvasStates;
    CanvasState canvasState{vorn::testing::canvasStateServices()};
    RecordingOnboarding onboarding;
    VaultCoordinator coordinator;
    std::vector<std::string> events;
    std::optional<QString> failSettle;
};

// --- Launch restore ------------------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests, AFirstLaunchOffersToCreateAVault) {
    manager->reset(); // nothing is open before the first launch's restore
    sandbox.resetForMacVaultSetup();
    EXPECT_TRUE(coordinator.isRestoringVault());
    run(coordinator.restoreActiveVault());
    EXPECT_TRUE(coordinator.offersMyVaultCreation());
    EXPECT_FALSE(coordinator.missingVault());
    EXPECT_FALSE(coordinator.isRestoringVault());
    EXPECT_FALSE(manager->isInitialized());
}

TEST_F(VaultCoordinatorLifecycleTests, ARememberedFolderIsOpenedAsAPickedVault) {
    const QUuid id = addVaultFolder("Picked");
    ASSERT_TRUE(picked.remember(folder.url("Picked")));
    PickedVaultFolderStore relaunched(defaults); // a new launch reads the bookmark
    coordinator.setPickedFolders(&relaunched);
    testing::LogLines log;
    run(coordinator.restoreActiveVault());
    EXPECT_EQ(openPath(), folder.path("Picked"));
    EXPECT_EQ(manager->vaultOrigin(), Origin::userSelectedFolder);
    EXPECT_EQ(relaunched.rememberedVaultID(), id);
    EXPECT_TRUE(log.contains("✅ VaultCoordinator: Vault initialized at Picked"));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "reset"}));
    EXPECT_EQ(coordinator.currentDirectory(), coordinator.canvasesDirectory());
    EXPECT_FALSE(coordinator.isRestoringVault());
}

TEST_F(VaultCoordinatorLifecycleTests, ALostFolderBecomesTheMissingVaultItNamesOrTheOnlyOneLost) {
    struct Row {
        const char* what;
        int lost;          // sidecars whose folder is gone
        int rememberIndex; // the lost one the stored identifier names, -1 for none
        int expected;      // the missing Vault's index, -1 for none
    };
    const Row rows[] = {
        {"the stored identifier names the second", 2, 1, 1},
        {"no identifier, one lost", 1, -1, 0},
        {"no identifier, two lost", 2, -1, -1},
    };
    int round = 0;
    for (const Row& row : rows) {
        ++round;
        std::vector<QUuid> ids;
        for (int i = 0; i < row.lost; ++i) {
            const QString name = QString("Lost%1-%2").arg(round).arg(i);
            ids.push_back(addVaultFolder(name));
            EXPECT_TRUE(testing::removeTestFolder(folder.path(name)));
        }
        // The remembered folder of the last run is gone too.
        const QString kept = QString("Kept%1").arg(round);
        QDir().mkpath(folder.path(kept));
        QSettings launch(folder.path(kept + ".ini"), QSettings::IniFormat);
        {
            PickedVaultFolderStore lastRun(launch);
            ASSERT_TRUE(lastRun.remember(folder.url(kept)));
            lastRun.rememberVaultID(row.rememberIndex >= 0 ? std::optional<QUuid>(ids[row.rememberIndex])
                                                           : std::nullopt);
        }
        EXPECT_TRUE(testing::removeTestFolder(folder.path(kept)));
        PickedVaultFolderStore relaunched(launch);
        coordinator.setPickedFolders(&relaunched);
        coordinator.setMissingVault(std::nullopt);
        manager->reset();
        run(coordinator.restoreActiveVault());
        EXPECT_TRUE(relaunched.lostRememberedFolder()) << row.what;
        if (row.expected < 0) {
            EXPECT_FALSE(coordinator.missingVault()) << row.what;
        } else {
            ASSERT_TRUE(coordinator.missingVault()) << row.what;
            EXPECT_EQ(coordinator.missingVault()->id, ids[row.expected]) << row.what;
        }
        // The lost records go before the next row.
        for (const QUuid& id : ids)
            EXPECT_TRUE(
                testing::removeTestFolder(manager->sidecarStore().sidecarDirectory(id).toLocalFile()));
        coordinator.setPickedFolders(&picked);
    }
}

TEST_F(VaultCoordinatorLifecycleTests, AFailedInitialisationLeavesItsErrorAndStartsNoMonitor) {
    manager->reset();
    picked.rememberVaultID(QUuid::createUuid());
    const auto before = picked.rememberedVaultID();
    folder.write("NotAFolder", "x");
    run(coordinator.initializeVault(folder.url("NotAFolder")));
    ASSERT_TRUE(coordinator.error());
    EXPECT_FALSE(coordinator.errorOwner());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(picked.rememberedVaultID(), before);
}

// --- Opening a folder as the Vault ---------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests, OpeningAFolderRunsTheSwitchInOrder) {
    addVaultFolder("Other");
    sandbox.resetForMacVaultSetup();
    coordinator.setOffersMyVaultCreation(true);
    coordinator.setMissingVault(VaultCoordinator::MissingVault{QUuid::createUuid(), "Gone", false});
    testing::LogLines log;
    run(coordinator.openFolderAsVault(folder.url("Other"), std::nullopt, std::nullopt));
    EXPECT_EQ(events, (std::vector<std::string>{"settle", "stop", "start", "opened", "reset"}));
    EXPECT_EQ(openPath(), folder.path("Other"));
    EXPECT_EQ(manager->vaultOrigin(), Origin::userSelectedFolder);
    EXPECT_EQ(picked.folder(), folder.url("Other"));
    EXPECT_EQ(picked.rememberedVaultID(), manager->sidecar()->record.id);
    EXPECT_FALSE(defaults.value(SandboxVaultStore::setupPendingKey).toBool());
    EXPECT_FALSE(coordinator.offersMyVaultCreation());
    EXPECT_FALSE(coordinator.missingVault());
    EXPECT_FALSE(coordinator.error());
    EXPECT_FALSE(coordinator.isSwitchingVault());
    EXPECT_TRUE(
        log.contains("✅ VaultCoordinator: Opened folder as vault - " + folder.path("Other").toStdString()));
}

TEST_F(VaultCoordinatorLifecycleTests, AnUnsavedCanvasKeepsTheOpenVault) {
    addVaultFolder("Other");
    failSettle = QStringLiteral("the disk is full");
    testing::LogLines log;
    run(coordinator.openFolderAsVault(folder.url("Other"), std::nullopt,
                                      VaultCoordinator::ErrorForm::creation));
    EXPECT_EQ(events, (std::vector<std::string>{"settle"})); // the monitor was never stopped
    EXPECT_EQ(openPath(), QDir::cleanPath(root().toLocalFile()));
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(), "Operation failed: the disk is full");
    EXPECT_EQ(coordinator.errorOwner(), VaultCoordinator::ErrorForm::creation);
    EXPECT_TRUE(log.contains("❌ VaultCoordinator: Failed to open folder as vault - the disk is full"));
    EXPECT_FALSE(coordinator.isSwitchingVault());
}

TEST_F(VaultCoordinatorLifecycleTests, AFailedOpenPutsTheSandboxVaultBack) {
    addVaultFolder("Other");
    onboarding.failOpen = VaultError::operationFailed("no tabs");
    run(coordinator.openFolderAsVault(folder.url("Other"), std::nullopt, std::nullopt));
    EXPECT_EQ(openPath(), QDir::cleanPath(root().toLocalFile()));
    EXPECT_EQ(manager->vaultOrigin(), Origin::sandbox);
    EXPECT_FALSE(picked.folder());
    EXPECT_EQ(canvasState.vaultRoot, root());
    EXPECT_EQ(coordinator.currentDirectory(), coordinator.canvasesDirectory());
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(), "Operation failed: no tabs");
    EXPECT_FALSE(coordinator.isSwitchingVault());
    EXPECT_EQ(events.back(), "start");
}

TEST_F(VaultCoordinatorLifecycleTests, AFailedOpenWithoutAPreviousVaultLeavesNoneOpen) {
    manager->reset();
    addVaultFolder("Other");
    onboarding.failOpen = VaultError::operationFailed("no tabs");
    canvasState.vaultRoot = root();
    run(coordinator.openFolderAsVault(folder.url("Other"), std::nullopt, std::nullopt));
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_FALSE(canvasState.vaultRoot);
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(), "Operation failed: no tabs");
}

TEST_F(VaultCoordinatorLifecycleTests, AFolderMoveThatCannotBeUndoneIsReported) {
    addVaultFolder("Other");
    ASSERT_TRUE(picked.remember(folder.url("Other")));
    onboarding.failOpen = VaultError::operationFailed("no tabs");
    run(coordinator.openFolderAsVault(
        folder.url("Other"), std::nullopt, std::nullopt, std::nullopt, nullptr,
        []() -> std::expected<void, QString> { return std::unexpected(QStringLiteral("the move failed")); }));
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(),
              "Operation failed: Cannot restore the Vault folder: the move failed");
    EXPECT_TRUE(picked.folder()); // not forgotten
    EXPECT_FALSE(coordinator.isSwitchingVault());
}

TEST_F(VaultCoordinatorLifecycleTests, AnExpectedVaultThatDoesNotFitTheFolderChangesNothing) {
    const QUuid other = addVaultFolder("Other");
    (void)other;
    run(coordinator.openFolderAsVault(folder.url("Other"), QUuid::createUuid(),
                                      VaultCoordinator::ErrorForm::rename));
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(),
              "Operation failed: This folder belongs to another Vault. Choose an empty folder.");
    EXPECT_EQ(coordinator.errorOwner(), VaultCoordinator::ErrorForm::rename);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(openPath(), QDir::cleanPath(root().toLocalFile()));
}

TEST_F(VaultCoordinatorLifecycleTests, PickedFoldersAreCheckedAgainstTheVaultTheyAreToHold) {
    const QUuid claimed = addVaultFolder("Claimed");
    const QUuid indexed = manager->sidecar()->record.id; // known here, its sidecar index empty
    folder.write("Full/readme.txt", "x");
    folder.write("Hidden/.DS_Store", "x");
    QDir().mkpath(folder.path("Empty"));
    struct Row {
        const char* folder;
        QUuid id;
        std::optional<QString> message;
    };
    const Row rows[] = {
        {"Claimed", claimed, std::nullopt},
        {"Claimed", QUuid::createUuid(), "This folder belongs to another Vault. Choose an empty folder."},
        {"Empty", QUuid::createUuid(), std::nullopt},
        {"Hidden", QUuid::createUuid(), std::nullopt},
        {"Full", QUuid::createUuid(),
         "“Full” already has files. Choose an empty folder to download this Vault into."},
        {"Full", indexed,
         "“Full” doesn't hold this Vault's Notes. Choose the Vault's folder, or an empty folder to download "
         "it "
         "again."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(coordinator.validateFolder(folder.url(row.folder), row.id), row.message) << row.folder;
}

// --- Sandbox Vaults -------------------------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests, ANewSandboxVaultOpensAndBecomesActive) {
    ASSERT_TRUE(picked.remember(root()));
    run(coordinator.createSandboxVault("  Ideas ", false));
    EXPECT_FALSE(coordinator.error());
    ASSERT_TRUE(manager->isInitialized());
    EXPECT_EQ(manager->vaultOrigin(), Origin::sandbox);
    EXPECT_EQ(manager->sidecar()->record.displayName, "Ideas");
    EXPECT_EQ(sandbox.activeVault().name, "Ideas");
    EXPECT_FALSE(picked.folder());
    EXPECT_FALSE(defaults.value(SandboxVaultStore::setupPendingKey).toBool());
    EXPECT_EQ(events, (std::vector<std::string>{"settle", "stop", "start", "opened", "reset"}));
}

TEST_F(VaultCoordinatorLifecycleTests, TheOpenVaultsFolderIsKeptWhenTheSidecarsCannotBeListed) {
    // The switch succeeds, then the sidecar store becomes unreadable: the
    // new Vault is the open one and must not be removed.
    const QString store = manager->sidecarStore().directory().toLocalFile();
    onboarding.onOpen = [&] {
        ASSERT_TRUE(QDir().rename(store, store + ".away"));
        QFile blocker(store);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    run(coordinator.createSandboxVault("Kept", false));
    QFile::remove(store);
    QDir().rename(store + ".away", store);
    ASSERT_TRUE(manager->isInitialized());
    EXPECT_TRUE(QFileInfo(manager->vaultPath()->toLocalFile()).isDir());
    EXPECT_EQ(sandbox.activeVault().name, "Kept");
    EXPECT_EQ(sandbox.vaults().size(), 1u);
}

TEST_F(VaultCoordinatorLifecycleTests, ASandboxVaultIsRemovedOnlyWhenItDidNotComeUp) {
    // A switch the tutorial refuses leaves no sidecar at the new folder, so
    // the new Vault goes again. A tutorial step that fails after the Vault
    // was initialised leaves its sidecar: the Vault stays, though the
    // previous one is open again.
    testing::FakeNavigationGuard guard;
    canvasState.canvasTabs().setTutorialNavigationGuard(&guard);
    struct Row {
        const char* name;
        bool guardRefuses;
        bool tutorialFails;
        bool kept;
    };
    const Row rows[] = {
        {"Refused", true, false, false},
        {"Unprepared", false, true, true},
    };
    for (const Row& row : rows) {
        guard.answer = !row.guardRefuses;
        onboarding.failOpen =
            row.tutorialFails ? std::optional(VaultError::operationFailed("no tabs")) : std::nullopt;
        coordinator.setError(std::nullopt);
        run(coordinator.createSandboxVault(row.name, false));
        bool listed = false;
        for (const SandboxVault& vault : sandbox.vaults())
            listed = listed || vault.name == row.name;
        EXPECT_EQ(listed, row.kept) << row.name;
        EXPECT_EQ(QFileInfo::exists(folder.path(QStringLiteral("Documents/") + row.name)), row.kept)
            << row.name;
        EXPECT_EQ(openPath(), QDir::cleanPath(root().toLocalFile())) << row.name; // the previous Vault
        EXPECT_EQ(manager->vaultOrigin(), Origin::sandbox) << row.name;
        EXPECT_FALSE(coordinator.isSwitchingVault()) << row.name;
        if (row.tutorialFails) {
            ASSERT_TRUE(coordinator.error()) << row.name;
            EXPECT_EQ(coordinator.error()->errorDescription(), "Operation failed: no tabs");
            EXPECT_EQ(coordinator.errorOwner(), VaultCoordinator::ErrorForm::creation);
        } else {
            EXPECT_FALSE(coordinator.error()) << row.name; // a refused switch is no failure
        }
    }
    canvasState.canvasTabs().setTutorialNavigationGuard(nullptr);
}

// --- Sync of the open Vault -----------------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests, TheSyncDisclosureIsConfirmedOnlyForTheOpenVault) {
    CloudSyncSettingCenter settings;
    coordinator.setCloudSyncSettingCenter(&settings);
    QSignalSpy posted(&settings, &CloudSyncSettingCenter::cloudSyncSettingChanged);
    coordinator.confirmFirstPickDisclosure(); // nothing waits
    EXPECT_EQ(posted.count(), 0);
    coordinator.setFirstPickDisclosure(folder.url("Elsewhere"));
    coordinator.confirmFirstPickDisclosure();
    EXPECT_FALSE(coordinator.firstPickDisclosure());
    EXPECT_EQ(posted.count(), 0);
    coordinator.confirmSyncDisclosure(folder.url("Vault/Notes/.."));
    EXPECT_TRUE(manager->sidecar()->record.syncDisclosed);
    EXPECT_TRUE(manager->sidecar()->record.syncEnabled);
    EXPECT_EQ(posted.count(), 1);
    coordinator.setVaultSyncEnabled(false);
    EXPECT_EQ(posted.count(), 2);
    manager->reset();
    coordinator.setVaultSyncEnabled(true);
    EXPECT_EQ(posted.count(), 2);
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(),
              "Operation failed: " + VaultError::vaultNotInitialized().errorDescription());
}

// --- Key folders and binding ------------------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests, KeyFoldersAreRecreatedAndMonitoringRestartsOnlyForAValidVault) {
    ASSERT_TRUE(testing::removeTestFolder(manager->canvasStorageDirectory()));
    run(coordinator.validateKeyFolders());
    EXPECT_TRUE(QFileInfo(manager->canvasStorageDirectory()->toLocalFile()).isDir());
    EXPECT_EQ(events, (std::vector<std::string>{"start"}));
    manager->reset();
    run(coordinator.validateKeyFolders());
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(VaultCoordinatorLifecycleTests, BindingGivesTheCanvasStateCallbacksThatOutliveNothing) {
    auto bound = std::make_unique<VaultCoordinator>();
    CanvasState state{vorn::testing::canvasStateServices()};
    bound->bindCanvasState(state);
    ASSERT_TRUE(state.onExcerptSourceWrite);
    EXPECT_FALSE(run(state.onExcerptSourceWrite(QUuid::createUuid(), "text"))); // no stand-alone note
    bound.reset();
    EXPECT_FALSE(run(state.onExcerptSourceWrite(QUuid::createUuid(), "text")));
    EXPECT_FALSE(run(state.canvasTabs().load(QUrl::fromLocalFile("/x.json"))));
    EXPECT_FALSE(run(state.canvasTabs().closeLast()));
    run(state.onAdditionalWritingWrites());
}

// --- The stand-alone note editor ---------------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests,
       AStandaloneNoteReceivesItsEditsInOrderAndTheEditorShowsAnExcerptDraft) {
    const QString path = vaultFile("Loose.md");
    testing::writeFile(path, "# Loose\n\nFirst text.\n");
    const QUrl url = QUrl::fromLocalFile(path);
    auto item = FileItem::fromURL(url);
    ASSERT_TRUE(item);
    run(coordinator.openFile(*item, &canvasState));
    ASSERT_TRUE(coordinator.isStandaloneEditorOpen())
        << (coordinator.error() ? coordinator.error()->errorDescription().toStdString() : "no error");
    ASSERT_TRUE(coordinator.standaloneEditorNode() && coordinator.standaloneEditorNode()->noteId);
    EXPECT_EQ(coordinator.standaloneNotePath(), url);
    EXPECT_EQ(coordinator.standaloneNoteContent(), "# Loose\n\nFirst text.\n");
    const QUuid noteID = *coordinator.standaloneEditorNode()->noteId;
    const auto onDisk = [&] {
        auto read = manager->readNoteContent(url, root());
        return read ? read->text : QStringLiteral("<unreadable>");
    };

    // Edits typed quickly: each starts a save that waits for the one before.
    for (const char* text : {"A", "AB", "ABC"})
        EXPECT_TRUE(coordinator.applyStandaloneNoteWrite(noteID, text, canvasState)) << text;
    EXPECT_EQ(coordinator.standaloneWriteRevision(), 3u);
    ASSERT_TRUE(run(coordinator.waitForStandaloneSaves()));
    EXPECT_EQ(onDisk(), "ABC");
    EXPECT_FALSE(coordinator.applyStandaloneNoteWrite(QUuid::createUuid(), "another note", canvasState));

    // A draft of the note's source from an excerpt: the editor shows it, the
    // file receives what was written.
    canvasState.editSession().setExcerptSourceDraft(noteID, QStringLiteral("Draft from an excerpt"));
    EXPECT_TRUE(coordinator.applyStandaloneNoteWrite(noteID, "Written", canvasState));
    EXPECT_EQ(coordinator.standaloneNoteContent(), "Draft from an excerpt");
    ASSERT_TRUE(run(coordinator.waitForStandaloneSaves()));
    EXPECT_EQ(onDisk(), "Written");
    canvasState.editSession().setExcerptSourceDraft(noteID, std::nullopt);
    EXPECT_TRUE(canvasState.editSession().excerptSourceDrafts().empty());

    coordinator.closeStandaloneEditor();
    EXPECT_FALSE(coordinator.isStandaloneEditorOpen());
    EXPECT_FALSE(coordinator.applyStandaloneNoteWrite(noteID, "after closing", canvasState));
}

// --- Browser state ----------------------------------------------------------------------

TEST_F(VaultCoordinatorLifecycleTests, SectionChangesResetThePathAndTheFilter) {
    coordinator.setCurrentSection(VaultSection::files);
    coordinator.setFileTypeFilter(FileTypeFilter::notesOnly);
    coordinator.navigateToFolder(folder.url("Vault/Notes"));
    coordinator.navigateToFolder(folder.url("Vault/Notes"));
    EXPECT_EQ(coordinator.navigationPath().size(), 2u); // no duplicate check
    testing::drainEvents();
    EXPECT_TRUE(coordinator.navigationPath().empty());
    EXPECT_EQ(coordinator.currentDirectory(), manager->vaultPath());
    EXPECT_EQ(coordinator.fileTypeFilter(), FileTypeFilter::notesOnly); // files keeps its filter
    coordinator.setCurrentSection(VaultSection::canvases);
    testing::drainEvents();
    EXPECT_EQ(coordinator.fileTypeFilter(), FileTypeFilter::all);
    EXPECT_EQ(coordinator.currentDirectory(), manager->canvasStorageDirectory());
    coordinator.hideVaultBrowser();
    coordinator.setSelectedFile(FileItem{});
    coordinator.hideVaultBrowser();
    EXPECT_FALSE(coordinator.selectedFile());
}

} // namespace
} // namespace vorn
