#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/VaultBrowserList.h"
#include "Vorn/Vault/Browser/VaultBrowserRowsView.h"
#include "Vorn/Vault/Browser/VaultBrowserView.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultEntryRow.h"
#include "Vorn/Vault/Screens/BlockingScreenView.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/Screens/VaultMenuButton.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/CanvasCloudServices.h"

#include "CanvasStateManagerTestSupport.h"
#include "KitTestSupport.h"
#include "TestFolderRemoval.h"
#include "VaultRenderSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::writeFile;

class RecordingVaultCoordinator final : public VaultCoordinator {
public:
    std::vector<QString> opened;
    QCoro::Task<> openFile(FileItem file, QPointer<CanvasState>) override {
        opened.push_back(file.path.toLocalFile());
        co_return;
    }
};

QStringList menuTitles(const std::vector<VaultEntryRow::MenuItem>& items) {
    QStringList out;
    for (const auto& item : items)
        out << item.title + (item.dividerAfter ? QStringLiteral(" |") : QString());
    return out;
}

TEST(VaultEntryRowTests, MenusFollowTheEntryKind) {
    FolderItem folder;
    folder.name = "Projects";
    folder.path = QUrl::fromLocalFile("/v/Projects");
    FolderItem key = folder;
    key.isKeyFolder = true;
    FileItem canvas;
    canvas.name = "Plan.json";
    canvas.type = FileType::canvas;
    FileItem note;
    note.name = "Ideas.md";
    note.type = FileType::note;
    EXPECT_EQ(menuTitles(VaultEntryRow::menuItems(folder, true, FileType::note)),
              (QStringList{"New Note Here", "New Folder |", "Show in Files", "Rename", "Delete"}));
    EXPECT_EQ(menuTitles(VaultEntryRow::menuItems(folder, false, FileType::note)),
              (QStringList{"Show in Files", "Rename", "Delete"}));
    EXPECT_EQ(menuTitles(VaultEntryRow::menuItems(key, true, FileType::canvas)),
              (QStringList{"New Canvas Here", "New Folder |", "Show in Files"}));
    EXPECT_EQ(VaultEntryRow::menuItems(key, true, FileType::canvas)[0].symbol, "square.on.square");
    EXPECT_EQ(menuTitles(VaultEntryRow::menuItems(canvas, true, FileType::canvas)),
              (QStringList{"Open in New Tab", "Rename", "Delete"}));
    EXPECT_EQ(menuTitles(VaultEntryRow::menuItems(note, true, FileType::note)),
              (QStringList{"Rename", "Delete"}));
    EXPECT_EQ(VaultEntryRow::deleteMessage(FileItem(note).displayName()),
              "Are you sure you want to delete \"Ideas\"? This cannot be undone.");
}

TEST(VaultEntryRowTests, DragPreviewCanvasStaysWithinTwoMillionSquarePoints) {
    const auto centre = VaultEntryRow::dragPreviewGeometry({300, 44}, QPointF(150, 22));
    EXPECT_EQ(centre.canvas, QSizeF(494, 94));
    EXPECT_EQ(centre.cardBottomLeft, QPointF(254, 40));
    const auto edge = VaultEntryRow::dragPreviewGeometry({300, 44}, QPointF(300, 22));
    EXPECT_DOUBLE_EQ(edge.canvas.height(), 94);
    EXPECT_NEAR(edge.canvas.width(), 2'000'000.0 / 94, 0.01);
    EXPECT_EQ(VaultEntryRow::dragPreviewGeometry({0, 0}, std::nullopt).canvas, QSizeF(494, 94));
}

TEST(VaultMenuButtonTests, MenuListsVaultsAndTheOpenVaultsCommands) {
    const QUuid open = QUuid::createUuid(), lost = QUuid::createUuid(), remote = QUuid::createUuid();
    VaultMenuButton::MenuInputs inputs;
    inputs.items = {{open, "Notes", QUrl::fromLocalFile("/home/u/Notes"), true, true},
                    {lost, "Old", std::nullopt, true, false},
                    {remote, "Team", std::nullopt, false, true}};
    inputs.openVaultID = open;
    inputs.signedIn = true;
    inputs.isInitialized = true;
    inputs.hasVaultPath = true;
    QStringList shown;
    for (const auto& e : VaultMenuButton::entries(inputs))
        shown << (e.kind == VaultMenuButton::EntryKind::divider
                      ? QStringLiteral("--")
                      : e.title + " [" + e.subtitle + "] " + e.symbol + (e.enabled ? "" : " (off)"));
    EXPECT_EQ(shown, (QStringList{
                         "Notes [/home/u/Notes] checkmark (off)", "Old [Folder not found · Locate] folder",
                         "Team [In your account · Download] icloud.and.arrow.down", "--",
                         "Create a Vault… [] folder.badge.plus", "Refresh Account Vaults [] arrow.clockwise",
                         "--", "Rename Vault… [] pencil", "Show Vault in Files [] folder"}));
    inputs.hasNameConflict = true;
    inputs.signedIn = false;
    inputs.isInitialized = false;
    const auto closed = VaultMenuButton::entries(inputs);
    EXPECT_EQ(closed.back().title, "Create a Vault…");
}

class VaultBrowserViewTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        model = std::make_unique<VaultBrowserViewModel>(*manager, *csm, cloud);
        filter = std::make_unique<CanvasFilter>(*manager);
    }
    CanvasCloudServices cloud;
    std::unique_ptr<VaultBrowserViewModel> model;
    std::unique_ptr<CanvasFilter> filter;
    RecordingVaultCoordinator coordinator;
    ThemeManager theme;
    VaultDirectory directory;
    AuthState auth;
};

TEST_F(VaultBrowserViewTests, CreatingIdeasInTheFilesSectionMakesAndOpensTheNote) {
    coordinator.setCurrentSection(VaultSection::files);
    VaultBrowserList list(VaultSection::files, *model, coordinator, *state, theme, *filter);
    list.resize(300, 500);
    list.beginCreation(FileType::note, list.sectionRoot());
    EXPECT_EQ(list.creationCaption(), "New Note in Vault");
    list.creationField()->setText("  Ideas ");
    QCoro::waitFor(list.commitCreation());
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Ideas.md")));
    EXPECT_EQ(coordinator.opened, std::vector<QString>{vaultFile("Ideas.md")});
    EXPECT_FALSE(list.creation());
    bool listed = false;
    for (const VaultEntry& entry : list.displayedEntries())
        listed |= entry.path().toLocalFile() == vaultFile("Ideas.md");
    EXPECT_TRUE(listed);

    // A refused name keeps the row open and shows the dialog's text.
    list.beginCreation(FileType::note, list.sectionRoot());
    list.creationField()->setText("a/b");
    QCoro::waitFor(list.commitCreation());
    EXPECT_TRUE(list.creation());
    EXPECT_EQ(list.creationField()->text(), "a/b");
    EXPECT_TRUE(model->showErrorAlert());
    EXPECT_EQ(model->errorMessage(),
              "Operation failed: Names cannot contain slashes, colons, or control characters.");
}

TEST_F(VaultBrowserViewTests, ListShowsDepthLocationsAndEmptyTexts) {
    writeFile(vaultFile("A/B/deep.md"), "d");
    VaultBrowserList list(VaultSection::files, *model, coordinator, *state, theme, *filter);
    EXPECT_EQ(list.emptyStateText(), "Create a note to get started.");
    EXPECT_EQ(list.searchPlaceholder(), "Search Notes");
    EXPECT_EQ(list.depth(QUrl::fromLocalFile(vaultFile("top.md"))), 0);
    EXPECT_EQ(list.depth(QUrl::fromLocalFile(vaultFile("A/B/deep.md"))), 2);
    EXPECT_EQ(list.locationLabel(QUrl::fromLocalFile(vaultFile("top.md"))), "Vault");
    EXPECT_EQ(list.locationLabel(QUrl::fromLocalFile(vaultFile("A/B/deep.md"))), "A/B");
    list.searchField()->setText(" ");
    EXPECT_TRUE(list.isFiltering());
    EXPECT_EQ(list.emptyStateText(), "No matching notes. Adjust search or list options.");
}

QStringList actionTexts(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return out;
}

TEST_F(VaultBrowserViewTests, RowAndVaultMenusAreBuiltAndDrawnWithTheirTexts) {
    writeFile(vaultFile("Projects/Roadmap.md"), "r");
    coordinator.setCurrentSection(VaultSection::files);
    VaultBrowserView view(*model, coordinator, *state, theme, *filter, directory, auth);
    view.resize(300, 420);
    view.show();
    VaultBrowserRowsView& rows = *view.list()->rowsView();
    ASSERT_TRUE(testing::waitUntil([&] { return !rows.rows().empty(); }));
    int folderRow = -1;
    for (std::size_t i = 0; i < rows.rows().size(); ++i)
        if (rows.rows()[i].entry.name() == "Projects")
            folderRow = static_cast<int>(i);
    ASSERT_GE(folderRow, 0);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        std::unique_ptr<QMenu> rowMenu(rows.buildMenu(folderRow));
        EXPECT_EQ(actionTexts(*rowMenu),
                  (QStringList{"New Note Here", "New Folder", "--", "Show in Files", "Rename", "Delete"}));
        std::unique_ptr<QMenu> vaultMenu(view.menuButton()->buildMenu());
        const QStringList vaultTexts = actionTexts(*vaultMenu);
        ASSERT_FALSE(vaultTexts.isEmpty());
        EXPECT_EQ(vaultTexts.front(), "Vault\t" + root().toLocalFile());
        EXPECT_EQ(vaultTexts.mid(vaultTexts.indexOf("--")),
                  (QStringList{"--", "Create a Vault…", "--", "Rename Vault…", "Show Vault in Files"}));
        for (QMenu* menu : {rowMenu.get(), vaultMenu.get()}) {
            menu->ensurePolished();
            menu->resize(menu->sizeHint());
            const QImage image = testing::renderWidget(*menu, 2.0);
            testing::keepVaultRender(image, menu == rowMenu.get() ? "vault-row-menu" : "vault-menu", scheme);
            // On the sidebar's surface, with every item's text drawn.
            const QRect first = menu->actionGeometry(menu->actions().front());
            EXPECT_EQ(testing::pixelAt(image, {2, double(first.center().y())}),
                      view.list()->theme().uiSurface);
            bool drawn = false;
            for (int x = first.left() + 30; x < first.right(); ++x)
                drawn |= testing::pixelAt(image, {double(x), double(first.center().y())}) !=
                         view.list()->theme().uiSurface;
            EXPECT_TRUE(drawn);
        }
    }
}

TEST_F(VaultBrowserViewTests, SidebarRendersItsRowsInLightAndDark) {
    writeFile(vaultFile("Projects/Roadmap.md"), "r");
    writeFile(vaultFile("Ideas.md"), "i");
    writeFile(vaultFile("Meeting notes.md"), "m");
    coordinator.setCurrentSection(VaultSection::files);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        // The browsing state outlives the view: each pass starts collapsed.
        model->noteBrowsing().setExpanded({});
        VaultBrowserView view(*model, coordinator, *state, theme, *filter, directory, auth);
        view.resize(300, 420);
        view.show();
        ASSERT_TRUE(testing::waitUntil([&] { return view.list()->displayedEntries().size() >= 3; }));
        const std::size_t collapsed = view.list()->displayedEntries().size();
        for (const VaultEntry& entry : view.list()->displayedEntries())
            if (entry.isFolder() && entry.name() == "Projects")
                model->noteBrowsing().setExpanded({entry.path()}); // the folder URL as the list holds it
        ASSERT_EQ(view.list()->displayedEntries().size(), collapsed + 1);
        const QImage image = testing::renderWidget(view, 2.0);
        const QString name = scheme == ColorScheme::light ? "light" : "dark";
        testing::keepVaultRender(image, "vault-sidebar", scheme);
        // The sidebar lies on the window bar's colour of the selected theme.
        EXPECT_EQ(testing::pixelAt(image, {4, 300}), theme.selectedTheme().windowBarColor)
            << name.toStdString();
        // The folder row's icon tile is drawn on the chrome surface, and its
        // name in the bar's text colour somewhere along the row.
        const QRect rows = view.list()->rowsView()->geometry().translated(view.list()->pos());
        const int y = rows.top() + 22;
        bool text = false;
        for (int x = rows.left() + 70; x < rows.left() + 200; ++x)
            text |= testing::pixelAt(image, {double(x), double(y)}).lightness() !=
                    theme.selectedTheme().windowBarColor.lightness();
        EXPECT_TRUE(text) << name.toStdString();
    }
}

} // namespace
} // namespace vorn

namespace vorn {
namespace {

class BlockingScreenViewTests : public testing::VaultManagerFixture {};

TEST_F(BlockingScreenViewTests, CheckAgainRecreatesTheCanvasStorageAndRenders) {
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(manager->canvasStorageDirectory());
    const QString storage = manager->canvasStorageDirectory()->toLocalFile();
    ASSERT_TRUE(testing::removeTestFolder(storage));
    ThemeManager theme;
    BlockingScreenView screen(*manager, theme);
    screen.resize(640, 720);
    EXPECT_EQ(BlockingScreenView::folderRows(),
              (QStringList{"Vault", QStringLiteral("  \u2514\u2500 Canvases"),
                           QStringLiteral("  \u2514\u2500 Files")}));
    screen.checkAgain();
    EXPECT_TRUE(screen.isChecking());
    EXPECT_EQ(screen.checkButton()->text(), "Checking...");
    EXPECT_FALSE(screen.checkButton()->isEnabled());
    screen.checkAgain(); // a second tap while checking does nothing
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.isChecking(); }));
    EXPECT_TRUE(QFileInfo(storage).isDir());
    EXPECT_TRUE(manager->isValid());
    EXPECT_EQ(screen.checkButton()->text(), "Check Again");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const QImage image = testing::renderWidget(screen, 2.0);
        testing::keepVaultRender(image, "vault-blocking", scheme);
        EXPECT_EQ(testing::pixelAt(image, {4, 4}), theme.selectedTheme().appBackground);
    }
}

} // namespace
} // namespace vorn
