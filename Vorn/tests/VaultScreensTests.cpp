// The Vault lifecycle flows of the coordinator and the screens over them
// (creation sheet, missing Vault, open screen, rename sheet), on a real
// temporary Vault with its own sidecar store and a folder chooser that
// records what it was asked.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/MissingVaultView.h"
#include "Vorn/Vault/Screens/VaultCreationSheet.h"
#include "Vorn/Vault/Screens/VaultMenuButton.h"
#include "Vorn/Vault/Screens/VaultOpenView.h"
#include "Vorn/Vault/Screens/VaultRenameSheet.h"
#include "Vorn/Vault/Screens/VaultStartView.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/VaultCatalogService.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornPresentationButton.h"

#include "KitTestSupport.h"
#include "TestFolderRemoval.h"
#include "VaultManagerFixture.h"
#include "VaultRenderSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtCore/qtestsupport_core.h>
#include <qcoro/qcorotimer.h>

namespace vorn {
namespace {

struct PanelCall {
    bool create = false;
    bool inDocuments = false;
    std::optional<QString> suggestedName;
    friend bool operator==(const PanelCall&, const PanelCall&) = default;
};

std::ostream& operator<<(std::ostream& os, const PanelCall& call) {
    return os << "{create " << call.create << ", documents " << call.inDocuments << ", "
              << call.suggestedName.value_or("-").toStdString() << "}";
}

using PanelCompletion = std::function<void(std::optional<QUrl>, std::optional<QString>)>;

class FixedCatalog : public VaultCatalogService {
public:
    // A listing a view started and no test waited for still reads this
    // catalogue when its reply comes: it ends before the catalogue goes.
    ~FixedCatalog() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return pending == 0; }, 5000)) << "a listing never ended";
    }

    std::expected<std::vector<RemoteVault>, VaultCatalogError> answer = std::vector<RemoteVault>{};
    int calls = 0;
    int pending = 0;
    QCoro::Task<std::expected<std::vector<RemoteVault>, VaultCatalogError>> listVaults(QString) override {
        ++calls;
        ++pending;
        // Answers on a later turn, as a network reply does.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        --pending;
        // A copy: the coroutine's return would move the answer away.
        auto copy = answer;
        co_return copy;
    }
};

Session session() {
    return Session{"token", std::nullopt, QDateTime::currentDateTimeUtc().addSecs(3600), "user", "apple"};
}

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

class VaultScreensTests : public testing::VaultManagerFixture {
protected:
    void SetUp() override {
        openOrFail();
        coordinator.setVaultManager(manager.get());
        coordinator.setDirectory(&directory);
        coordinator.setFolderChooser(
            [this](bool create, bool inDocuments, std::optional<QString> name, PanelCompletion completion) {
                panels.push_back({create, inDocuments, std::move(name)});
                pending = std::move(completion);
            });
    }

    // Another Vault of this device: a folder with its own sidecar.
    QUuid addLocalVault(const QString& name, bool synced) {
        const QUrl folder = this->folder.url(name + "-folder");
        QDir().mkpath(folder.toLocalFile());
        auto sidecar = manager->sidecarStore().resolveSidecar(
            folder, std::nullopt, synced, name, true,
            [](const VaultSidecar&) -> std::expected<void, VaultError> { return {}; });
        EXPECT_TRUE(sidecar) << sidecar.error();
        return sidecar ? sidecar->record.id : QUuid();
    }

    void answerPanel(std::optional<QUrl> folder, std::optional<QString> error = std::nullopt) {
        ASSERT_TRUE(pending);
        auto completion = std::move(pending);
        pending = nullptr;
        completion(std::move(folder), std::move(error));
    }

    VaultCoordinator coordinator;
    VaultDirectory directory;
    AuthState auth;
    AuthCoordinator authCoordinator;
    ThemeManager theme;
    std::vector<PanelCall> panels;
    PanelCompletion pending;
};

TEST_F(VaultScreensTests, NewDraftsTakeAFreeNameAndACancelledDraftComesBack) {
    addLocalVault("My Vault", false);
    addLocalVault("My Vault 2", false);
    struct Row {
        const char* what;
        std::optional<QUrl> folder;
        QString name;
    };
    const Row rows[] = {
        {"no folder: the first free My Vault", std::nullopt, "My Vault 3"},
        {"a folder: its name", QUrl::fromLocalFile("/home/u/Work"), "Work"},
        {"a folder named like a Vault", QUrl::fromLocalFile("/home/u/My Vault"), "My Vault 3"},
    };
    for (const Row& row : rows) {
        coordinator.beginVaultCreation(row.folder, true);
        ASSERT_TRUE(coordinator.creationDraft()) << row.what;
        EXPECT_EQ(coordinator.creationDraft()->name, row.name) << row.what;
        EXPECT_TRUE(coordinator.creationDraft()->syncEnabled) << row.what;
        coordinator.cancelVaultCreation();
    }
    // The last cancelled draft returns for the same folder, its sync on only
    // while both were on.
    coordinator.beginVaultCreation(QUrl::fromLocalFile("/home/u/Work"), true);
    coordinator.setDraftName("Typed before");
    coordinator.cancelVaultCreation();
    EXPECT_FALSE(coordinator.creationDraft());
    coordinator.beginVaultCreation(QUrl::fromLocalFile("/home/u/./Work"), false);
    ASSERT_TRUE(coordinator.creationDraft());
    EXPECT_EQ(coordinator.creationDraft()->name, "Typed before");
    EXPECT_FALSE(coordinator.creationDraft()->syncEnabled);
}

TEST_F(VaultScreensTests, NewVaultNamesAreCheckedAsFileNamesAndAgainstSyncedNames) {
    addLocalVault("Work", true);
    addLocalVault("Private", false);
    std::vector<RemoteVault> remote{{QUuid::createUuid().toString(QUuid::WithoutBraces), "Notes", "owner"},
                                    {QUuid::createUuid().toString(QUuid::WithoutBraces), "Shared", "editor"}};
    FixedCatalog catalog;
    catalog.answer = remote;
    QCoro::waitFor(directory.refresh(QStringLiteral("token"), catalog));
    const QString conflict =
        "Operation failed: Your account already has a vault named “%1”. Choose another name "
        "to sync this one.";
    struct Row {
        QString name;
        bool sync;
        std::optional<QString> error;
    };
    const Row rows[] = {
        {"a/b", false, "Operation failed: Names cannot contain slashes, colons, or control characters."},
        {"Notes", true, conflict.arg("Notes")},
        {"Work", true, conflict.arg("Work")},
        {"notes", true, std::nullopt},   // exact comparison
        {"Notes", false, std::nullopt},  // an unsynced Vault may share a name
        {"Private", true, std::nullopt}, // unsynced on this device
        {"Shared", true, std::nullopt},  // not owned
    };
    for (const Row& row : rows) {
        coordinator.setError(std::nullopt);
        EXPECT_EQ(coordinator.validateNewVaultName(row.name, row.sync), !row.error) << row.name.toStdString();
        if (row.error) {
            ASSERT_TRUE(coordinator.error()) << row.name.toStdString();
            EXPECT_EQ(coordinator.error()->errorDescription(), *row.error);
            EXPECT_EQ(coordinator.errorOwner(), VaultCoordinator::ErrorForm::creation);
        } else {
            EXPECT_FALSE(coordinator.error()) << row.name.toStdString();
        }
    }
}

TEST_F(VaultScreensTests, ErrorsBelongToTheFormThatRaisedThem) {
    using Form = VaultCoordinator::ErrorForm;
    coordinator.setError(VaultError::operationFailed("x"), Form::creation);
    EXPECT_TRUE(coordinator.windowLevelError()); // no form on screen
    coordinator.setPresentedErrorForm(Form::creation);
    EXPECT_FALSE(coordinator.windowLevelError());
    coordinator.dismissErrorForm(Form::rename); // not on screen: nothing
    EXPECT_TRUE(coordinator.error());
    coordinator.dismissErrorForm(Form::creation);
    EXPECT_FALSE(coordinator.error());
    EXPECT_FALSE(coordinator.presentedErrorForm());
    // A rename error survives the creation form going.
    coordinator.setPresentedErrorForm(Form::creation);
    coordinator.setError(VaultError::operationFailed("y"), Form::rename);
    coordinator.dismissErrorForm(Form::creation);
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.errorOwner(), Form::rename);
}

TEST_F(VaultScreensTests, VaultRowsOpenLocateOrDownloadThroughOnePanel) {
    const QUuid lost = QUuid::createUuid(), cloud = QUuid::createUuid();
    const VaultDirectory::Item lostItem{lost, "Old", std::nullopt, true, false};
    const VaultDirectory::Item cloudItem{cloud, "Team: a/b", std::nullopt, false, true};
    coordinator.chooseVaultFolder(lostItem);
    coordinator.chooseVaultFolder(cloudItem); // a panel is open: nothing
    ASSERT_EQ(panels, (std::vector<PanelCall>{{false, false, std::nullopt}}));
    EXPECT_TRUE(coordinator.isChoosingVault());
    answerPanel(std::nullopt); // cancel
    EXPECT_FALSE(coordinator.isChoosingVault());
    EXPECT_FALSE(coordinator.error());

    coordinator.chooseVaultFolder(cloudItem);
    ASSERT_EQ(panels.back(), (PanelCall{true, true, QString("Team: a/b")}));
    answerPanel(std::nullopt, QStringLiteral("Cannot open the folder picker."));
    EXPECT_FALSE(coordinator.isChoosingVault());
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(), "Operation failed: Cannot open the folder picker.");
    EXPECT_FALSE(coordinator.errorOwner());

    // The open Vault's own row does nothing.
    const VaultDirectory::Item open{manager->sidecar()->record.id, "Vault", root(), true, false};
    coordinator.chooseVaultFolder(open);
    EXPECT_EQ(panels.size(), 2u);
    EXPECT_FALSE(coordinator.isSwitchingVault());
}

TEST_F(VaultScreensTests, CreatingAVaultInAPickedFolderOpensIt) {
    const QUrl picked = folder.url("Picked Place");
    QDir().mkpath(picked.toLocalFile());
    QPointer<VaultCoordinator> self(&coordinator);
    coordinator.setIsChoosingVault(true);
    VaultCoordinator::handlePickedVaultFolder(self, picked, std::nullopt, true, std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return coordinator.creationDraft().has_value(); }));
    EXPECT_EQ(coordinator.creationDraft()->name, "Picked Place");
    EXPECT_EQ(coordinator.creationDraft()->folder, picked);
    coordinator.setDraftName("  Research ");
    QCoro::waitFor(coordinator.createVault());
    EXPECT_FALSE(coordinator.error()) << *coordinator.error();
    EXPECT_FALSE(coordinator.creationDraft());
    ASSERT_TRUE(manager->vaultPath());
    EXPECT_EQ(QDir::cleanPath(manager->vaultPath()->toLocalFile()), QDir::cleanPath(picked.toLocalFile()));
    EXPECT_EQ(manager->sidecar()->record.displayName, "Research");

    // Picking that folder again opens its Vault instead of a new draft.
    QCoro::waitFor(coordinator.createOrOpenVault(picked, false));
    EXPECT_FALSE(coordinator.creationDraft());
}

TEST_F(VaultScreensTests, TheBlockingFlagFollowsTheManagersValidityOnALaterTurn) {
    EXPECT_FALSE(coordinator.showBlockingScreen());
    ASSERT_TRUE(testing::removeTestFolder(manager->canvasStorageDirectory()));
    manager->reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(coordinator.showBlockingScreen()); // not initialised
    openOrFail();
    QCoro::waitFor(manager->ensureCanvasesDirectory());
    QCoreApplication::processEvents();
    EXPECT_FALSE(coordinator.showBlockingScreen());
}

TEST_F(VaultScreensTests, TheAccountsNameIsAdoptedForTheOpenSyncedVault) {
    ASSERT_TRUE(manager->setSyncEnabled(true));
    const QString id = manager->sidecar()->record.id.toString(QUuid::WithoutBraces);
    coordinator.adoptAccountVaultName({{id, QString("  Renamed Elsewhere "), "owner"}});
    EXPECT_EQ(manager->sidecar()->record.displayName, "Renamed Elsewhere");
    coordinator.adoptAccountVaultName({{id, QString("   "), "owner"}}); // blank: kept
    EXPECT_EQ(manager->sidecar()->record.displayName, "Renamed Elsewhere");
    ASSERT_TRUE(manager->setSyncEnabled(false));
    coordinator.adoptAccountVaultName({{id, QString("Other"), "owner"}});
    EXPECT_EQ(manager->sidecar()->record.displayName, "Renamed Elsewhere");
}

TEST_F(VaultScreensTests, CreationSheetFollowsTheDraftConflictAndSignIn) {
    FixedCatalog catalog;
    catalog.answer =
        std::vector<RemoteVault>{{QUuid::createUuid().toString(QUuid::WithoutBraces), "Notes", "owner"}};
    QCoro::waitFor(directory.refresh(QStringLiteral("token"), catalog));
    coordinator.beginVaultCreation(folder.url("Place"), true);
    auth.setSession(session());
    VaultCreationSheet sheet(coordinator, auth, authCoordinator, directory, theme);
    sheet.resize(440, sheet.sizeHint().height());
    sheet.show();
    EXPECT_EQ(coordinator.presentedErrorForm(), VaultCoordinator::ErrorForm::creation);
    EXPECT_EQ(sheet.nameField()->text(), "Place");
    EXPECT_EQ(sheet.folderLabel()->text(), folder.url("Place").toLocalFile());
    struct Row {
        QString typed;
        bool sync;
        bool conflict;
        bool createEnabled;
    };
    const Row rows[] = {
        {"Notes", true, true, false},  {"notes", true, false, true},      {"Notes", false, false, true},
        {"  \n ", true, false, false}, {" My Vault ", true, false, true},
    };
    for (const Row& row : rows) {
        sheet.nameField()->setText(row.typed);
        emit sheet.nameField()->textEdited(row.typed);
        sheet.setSyncChoice(row.sync);
        EXPECT_EQ(coordinator.creationDraft()->name, row.typed); // written unchanged
        EXPECT_EQ(sheet.hasNameConflict(), row.conflict) << row.typed.toStdString();
        EXPECT_EQ(sheet.conflictCallout()->isVisible(), row.conflict) << row.typed.toStdString();
        EXPECT_EQ(sheet.createButton()->isEnabled(), row.createEnabled) << row.typed.toStdString();
    }
    EXPECT_EQ(sheet.trimmedName(), "My Vault");
    sheet.nameField()->setText("Notes");
    emit sheet.nameField()->textEdited("Notes");
    EXPECT_EQ(sheet.conflictMessage(),
              "Your account already has a Vault named “Notes”. Choose another name to sync this one.");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const QImage image = testing::renderWidget(sheet, 2.0);
        testing::keepVaultRender(image, "vault-creation", scheme);
        EXPECT_EQ(testing::pixelAt(image, {4, 4}), theme.selectedTheme().uiSurface);
    }

    // Signed out: the switch shows off and cannot change; the draft keeps its sync.
    auth.setSession(std::nullopt);
    EXPECT_FALSE(sheet.syncSwitch()->isChecked());
    EXPECT_FALSE(sheet.syncSwitch()->isEnabled());
    EXPECT_FALSE(sheet.hasNameConflict());
    EXPECT_TRUE(sheet.signInButton()->isVisibleTo(&sheet));
    EXPECT_TRUE(coordinator.creationDraft()->syncEnabled);
    sheet.requestSignIn();
    EXPECT_TRUE(coordinator.creationDraft()->awaitingSignIn);
    EXPECT_EQ(authCoordinator.route(), AuthCoordinator::Route::signIn);
    coordinator.resumeVaultCreation(false);
    EXPECT_FALSE(coordinator.creationDraft()->awaitingSignIn);
    EXPECT_FALSE(coordinator.creationDraft()->syncEnabled);

    // An error the coordinator raises for the creation form shows inline.
    coordinator.setError(VaultError::operationFailed("The folder cannot be used."),
                         VaultCoordinator::ErrorForm::creation);
    EXPECT_TRUE(sheet.errorCallout()->isVisible());
    EXPECT_EQ(sheet.creationError(), "Operation failed: The folder cannot be used.");
}

TEST_F(VaultScreensTests, MissingVaultScreenLocatesDownloadsOrLetsGo) {
    const QUuid id = QUuid::createUuid();
    coordinator.setMissingVault(VaultCoordinator::MissingVault{id, "Notes", true});
    MissingVaultView view(*coordinator.missingVault(), {}, coordinator, theme);
    view.resize(720, 560);
    view.show();
    EXPECT_EQ(view.titleText(), "“Notes” can't be found");
    EXPECT_FALSE(view.downloadButton()->isVisibleTo(&view));
    view.setAccountVaultIDs({id});
    EXPECT_TRUE(view.downloadButton()->isVisibleTo(&view));

    view.locateFolder();
    EXPECT_FALSE(view.locateButton()->isEnabled()); // one panel at a time
    view.downloadAgain();
    ASSERT_EQ(panels, (std::vector<PanelCall>{{false, false, std::nullopt}}));
    answerPanel(std::nullopt);
    EXPECT_TRUE(view.locateButton()->isEnabled());
    view.downloadAgain();
    EXPECT_EQ(panels.back(), (PanelCall{true, true, QString("Notes")}));
    answerPanel(std::nullopt);

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const QImage image = testing::renderWidget(view, 2.0);
        testing::keepVaultRender(image, "vault-missing", scheme);
        EXPECT_EQ(testing::pixelAt(image, {4, 4}), theme.selectedTheme().canvasBgColor);
    }
    view.openAnotherVault();
    EXPECT_FALSE(coordinator.missingVault());
}

TEST(VaultOpenViewStatusTests, StatusLinesFollowWhereTheVaultIs) {
    struct Row {
        bool onDevice;
        bool folder;
        bool inAccount;
        VaultOpenView::Status status;
    };
    const Row rows[] = {
        {false, false, true, {"In the cloud · Download", "icloud.and.arrow.down"}},
        {true, false, true, {"Folder not found · Locate", "folder"}},
        {true, true, true, {"On this device · Synced", "folder"}},
        {true, true, false, {"On this device", "folder"}},
    };
    for (const Row& row : rows) {
        const VaultDirectory::Item item{QUuid::createUuid(), "V",
                                        row.folder ? std::optional(QUrl::fromLocalFile("/v")) : std::nullopt,
                                        row.onDevice, row.inAccount};
        EXPECT_EQ(VaultOpenView::statusText(item), row.status) << row.status.text.toStdString();
    }
}

TEST_F(VaultScreensTests, OpenScreenListsDeviceAndAccountVaultsAndRefreshesOnce) {
    const QUuid work = addLocalVault("Work", true);
    FixedCatalog catalog;
    catalog.answer =
        std::vector<RemoteVault>{{work.toString(QUuid::WithoutBraces), "Work", "owner"},
                                 {QUuid::createUuid().toString(QUuid::WithoutBraces), "", "owner"},
                                 {"not-a-uuid", "Broken", "owner"}};
    auth.setSession(session());
    bool wentBack = false;
    VaultOpenView view(*manager, directory, coordinator, auth, authCoordinator, theme,
                       [&] { wentBack = true; });
    view.setCatalog(&catalog);
    view.resize(720, 560);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.isRefreshing() && catalog.calls == 1; }));
    QStringList shown;
    for (const VaultDirectory::Item& item : view.items())
        shown << item.name + " · " + VaultOpenView::statusText(item).text;
    EXPECT_EQ(shown, (QStringList{"Vault · On this device", "Vault · In the cloud · Download",
                                  "Work · On this device · Synced"}));
    EXPECT_FALSE(view.signInButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.emptyLabel()->isVisibleTo(&view));

    // Two quick refreshes run one listing.
    auto first = view.refresh();
    auto second = view.refresh();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(catalog.calls, 2);

    const std::size_t listed = view.items().size();
    catalog.answer = std::unexpected(VaultCatalogError{"The server is unreachable."});
    QCoro::waitFor(view.refresh());
    EXPECT_TRUE(view.errorCallout()->isVisibleTo(&view));
    EXPECT_EQ(view.errorCallout()->message(), "The server is unreachable.");
    EXPECT_EQ(view.items().size(), listed); // the previous account rows stay

    ASSERT_TRUE(waitFor([&] { return view.contentOpacity() >= 1.0; }));
    // The rows on screen are the listed Vaults.
    QStringList rowNames;
    for (const QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&view) &&
            (button->accessibleName() == "Vault" || button->accessibleName() == "Work"))
            rowNames << button->accessibleName();
    EXPECT_EQ(rowNames, (QStringList{"Vault", "Vault", "Work"}));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const QImage image = testing::renderWidget(view, 2.0);
        testing::keepVaultRender(image, "vault-open", scheme);
        EXPECT_EQ(testing::pixelAt(image, {4, 4}), theme.selectedTheme().canvasBgColor);
        // The list has no background of its own below its rows.
        EXPECT_EQ(testing::pixelAt(image, {360, 500}), theme.selectedTheme().canvasBgColor);
    }
    view.backButton()->click();
    EXPECT_TRUE(wentBack);

    // Signed out: the account's part empties and the sign-in button shows.
    auth.setSession(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !view.isRefreshing() && directory.remoteVaults().empty(); }));
    EXPECT_TRUE(view.signInButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.errorCallout()->isVisibleTo(&view));
}

TEST_F(VaultScreensTests, RenameSheetRenamesThroughTheCoordinatorAndShowsItsErrors) {
    ASSERT_TRUE(manager->setSyncEnabled(false));
    const QString current = manager->sidecar()->record.displayName;
    VaultRenameSheet sheet(current, *manager, coordinator, theme);
    sheet.setAuthState(&auth);
    QSignalSpy finished(&sheet, &VaultRenameSheet::finished);
    sheet.show();
    EXPECT_EQ(sheet.captionText(), "This Vault is only on this device.");
    EXPECT_TRUE(sheet.folderSwitch()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.folderSwitch()->isChecked());
    // Unchanged, empty or spaces only: nothing to rename.
    for (const QString& name : {current, QString("   "), QString(" ") + current + " "}) {
        sheet.nameField()->setText(name);
        EXPECT_FALSE(sheet.canRename()) << name.toStdString();
    }
    sheet.nameField()->setText("");
    EXPECT_EQ(sheet.folderPreview(), QDir::cleanPath(root().toLocalFile()));

    sheet.nameField()->setText("a:b");
    sheet.rename();
    ASSERT_TRUE(waitFor([&] { return !sheet.isRenaming(); }));
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.errorOwner(), VaultCoordinator::ErrorForm::rename);
    EXPECT_TRUE(sheet.errorCallout()->isVisible());
    EXPECT_EQ(finished.count(), 0);

    sheet.folderSwitch()->setChecked(false); // the display name only
    sheet.nameField()->setText("  Field Notes ");
    sheet.rename();
    EXPECT_TRUE(sheet.isRenaming());
    EXPECT_FALSE(sheet.canRename()); // one rename at a time
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(manager->sidecar()->record.displayName, "Field Notes");
    EXPECT_FALSE(coordinator.error());
}

TEST_F(VaultScreensTests, ASyncedVaultIsNotRenamedWhileSignedOut) {
    ASSERT_TRUE(manager->setSyncEnabled(true));
    const QString before = manager->sidecar()->record.displayName;
    FixedCatalog catalog;
    EXPECT_FALSE(
        QCoro::waitFor(coordinator.renameSyncedVault("Other Name", false, std::nullopt, catalog, directory)));
    ASSERT_TRUE(coordinator.error());
    EXPECT_EQ(coordinator.error()->errorDescription(),
              "Operation failed: Sign in to rename this synced vault.");
    EXPECT_EQ(manager->sidecar()->record.displayName, before);
    // Signed in, the base catalogue has no transport: a synced Vault needs a connection.
    EXPECT_FALSE(QCoro::waitFor(
        coordinator.renameSyncedVault("Other Name", false, QString("token"), catalog, directory)));
    EXPECT_EQ(coordinator.error()->errorDescription(),
              "Operation failed: Renaming a synced vault needs a connection. Try again when you're online.");
    // A Vault that does not sync is renamed locally all the same.
    ASSERT_TRUE(manager->setSyncEnabled(false));
    EXPECT_TRUE(QCoro::waitFor(
        coordinator.renameSyncedVault(" Other Name ", false, QString("token"), catalog, directory)));
    EXPECT_EQ(manager->sidecar()->record.displayName, "Other Name");
}

TEST_F(VaultScreensTests, MenuLabelShowsTheWholeNameWhereItFits) {
    struct Row {
        QString name;
        int width; // 0: the button's own size
        bool whole;
    };
    const Row rows[] = {
        {"Vault", 0, true},
        {"Research Notes 2026", 0, true},
        {"A Vault With A Rather Long Name For The Sidebar", 160, false},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(manager->setDisplayName(row.name));
        VaultMenuButton button(*manager, directory, coordinator, auth, theme);
        button.resize(row.width ? QSize(row.width, 44) : button.sizeHint());
        EXPECT_EQ(button.shownName() == row.name, row.whole) << row.name.toStdString();
        if (!row.whole) {
            EXPECT_TRUE(button.shownName().endsWith(QStringLiteral("…")));
        }
    }
}

} // namespace
} // namespace vorn

namespace vorn {
namespace {

TEST_F(VaultScreensTests, TheStartScreenOffersCreatingOrOpeningAVault) {
    manager->reset();
    FixedCatalog catalog;
    VaultStartView view(*manager, directory, coordinator, auth, authCoordinator, theme);
    view.setCatalog(&catalog);
    view.setReduceMotion(true);
    view.resize(640, 520);
    view.show();
    EXPECT_FALSE(view.showsSetup()); // transparent and untouchable until the fade-in task ran
    ASSERT_TRUE(waitFor([&] { return view.showsSetup(); }));
    EXPECT_DOUBLE_EQ(view.setupOpacity(), 1.0);
    EXPECT_GE(catalog.calls, 0);
    EXPECT_FALSE(view.caption()->isVisibleTo(&view)); // this device has a Vault

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const QImage image = testing::renderWidget(view, 2.0);
        testing::keepVaultRender(image, "vault-start", scheme);
        EXPECT_EQ(testing::pixelAt(image, {4, 4}), theme.selectedTheme().canvasBgColor);
        // The prominent button is drawn, not left as background.
        const QPoint inButton =
            view.createButton()->mapTo(&view, QPoint(12, view.createButton()->height() / 2));
        EXPECT_NE(testing::pixelAt(image, QPointF(inButton)), theme.selectedTheme().canvasBgColor);
    }

    // Neither this device nor the account knows a Vault: the caption explains.
    ASSERT_TRUE(testing::removeTestFolder(manager->sidecarStore().directory().toLocalFile()));
    EXPECT_TRUE(view.directoryIsEmpty());
    EXPECT_EQ(view.captionText(), "Open a Vorn Vault already on this device or sync it from another device");
    auth.setSession(session());
    EXPECT_EQ(view.captionText(), "Open a Vorn Vault already on this device.");
    EXPECT_TRUE(view.caption()->isVisibleTo(&view));

    // One panel however often it is asked; the sign-in of the moment is the sync choice.
    view.createVault();
    view.createVault();
    ASSERT_EQ(panels, (std::vector<PanelCall>{{true, true, std::nullopt}}));
    EXPECT_FALSE(view.createButton()->isEnabled());
    const QUrl picked = folder.url("Fresh");
    QDir().mkpath(picked.toLocalFile());
    answerPanel(picked);
    EXPECT_FALSE(coordinator.isChoosingVault());
    ASSERT_TRUE(waitFor([&] { return coordinator.creationDraft().has_value(); }));
    EXPECT_TRUE(coordinator.creationDraft()->syncEnabled);
    EXPECT_TRUE(view.createButton()->isEnabled());

    view.showExistingVaults();
    EXPECT_TRUE(view.openView());
    EXPECT_FALSE(view.showsSetup());
}

} // namespace
} // namespace vorn
