#include "CanvasStateServicesTestSupport.h"
#include "Vorn/App/ApplicationMenus.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Theme/Theme.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/TopBar/CanvasTabCommands.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ApplicationMenusTests, TheMenusCarryTheirTitlesAndKeys) {
    QMainWindow window;
    CanvasState state{vorn::testing::canvasStateServices()};
    VaultCoordinator coordinator;
    const CanvasWindowLayout layout;
    const ApplicationMenus menus = installApplicationMenus(window, state, layout, coordinator, {});
    struct Row {
        QAction* action;
        const char* title;
        QKeySequence keys;
    };
    const std::vector<Row> rows{
        {menus.newCanvasTab, "New Canvas Tab", QKeySequence("Ctrl+T")},
        {menus.openFolderAsVault, "Open Folder as Vault…", QKeySequence("Shift+Ctrl+O")},
        {menus.createVault, "Create Vault…", QKeySequence()},
        {menus.zoomIn, "Zoom In", QKeySequence("Ctrl+=")},
        {menus.zoomOut, "Zoom Out", QKeySequence("Ctrl+-")},
        {menus.actualSize, "Actual Size", QKeySequence("Ctrl+0")},
        {menus.snapToContent, "Snap to Content", QKeySequence()},
        {menus.checkForUpdates, "Check for Updates…", QKeySequence()},
        {menus.quit, "Quit Vorn", QKeySequence(QKeySequence::Quit)},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.action, nullptr) << row.title;
        EXPECT_EQ(row.action->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(row.action->shortcut(), row.keys) << row.title;
    }
}

TEST(ApplicationMenusTests, WithoutAnOpenCanvasTheViewCommandsAreOffAndDoNothing) {
    QMainWindow window;
    CanvasState state{vorn::testing::canvasStateServices()};
    VaultCoordinator coordinator;
    const CanvasWindowLayout layout;
    const ApplicationMenus menus = installApplicationMenus(window, state, layout, coordinator, {});
    ASSERT_FALSE(state.hasOpenCanvas());
    const double before = state.metalRuntime().zoomScale();
    for (QAction* action : {menus.zoomIn, menus.zoomOut, menus.actualSize, menus.snapToContent}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        action->setEnabled(true); // as a key press would reach it
        action->trigger();
    }
    EXPECT_EQ(state.metalRuntime().zoomScale(), before);
}

TEST(ApplicationMenusTests, AFolderPanelOpensOnlyWhileNoneIsOpen) {
    VaultCoordinator coordinator;
    std::vector<bool> panels;
    std::function<void(std::optional<QUrl>, std::optional<QString>)> pending;
    coordinator.setFolderChooser([&](bool create, bool, std::optional<QString>,
                                     std::function<void(std::optional<QUrl>, std::optional<QString>)> done) {
        panels.push_back(create);
        pending = std::move(done);
    });
    pickVaultFolder(coordinator, false);
    EXPECT_TRUE(coordinator.isChoosingVault());
    pickVaultFolder(coordinator, false);
    pickVaultFolder(coordinator, true);
    EXPECT_EQ(panels, std::vector<bool>{false});
    // A cancelled panel only ends the choice.
    pending(std::nullopt, std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator.isChoosingVault(); }, 2000));
    pickVaultFolder(coordinator, true);
    EXPECT_EQ(panels, (std::vector<bool>{false, true}));
    pending(std::nullopt, QStringLiteral("Cannot open the Mac folder picker."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator.isChoosingVault(); }, 2000));
    ASSERT_TRUE(coordinator.error());
}

TEST(ApplicationMenusTests, TheCanvasMenuJoinsTheApplicationsFileMenuInsteadOfMakingASecond) {
    QMainWindow window;
    CanvasState state{vorn::testing::canvasStateServices()};
    VaultCoordinator coordinator;
    const CanvasWindowLayout layout;
    const ApplicationMenus menus = installApplicationMenus(window, state, layout, coordinator, {});
    installCanvasMenu(window, state.canvasTabs(), nullptr);
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        if (action->menu())
            titles << action->menu()->title().remove(QLatin1Char('&'));
    EXPECT_EQ(titles, (QStringList{"Vorn", "File", "View", "Canvas"}));
    QStringList fileItems;
    for (QAction* action : menus.file->actions())
        fileItems << action->text();
    EXPECT_TRUE(fileItems.contains("New Canvas Tab"));
    EXPECT_TRUE(fileItems.contains("Close Canvas Tab"));
}

TEST(ApplicationMenusTests, TheMenusTakeTheWindowBarColoursOfTheSelectedTheme) {
    ThemeManager theme;
    theme.setColorScheme(ColorScheme::light);
    followThemeInMenus(theme);
    QMenuBar bar;
    EXPECT_EQ(QApplication::palette(&bar).color(QPalette::Window), lightTheme().windowBarColor);
    theme.setColorScheme(ColorScheme::dark);
    QMenu menu;
    EXPECT_EQ(QApplication::palette(&menu).color(QPalette::Window), darkTheme().windowBarColor);
    EXPECT_EQ(QApplication::palette(&menu).color(QPalette::WindowText), darkTheme().windowBarTextColor);
    // Painted: the bar's background is the dark bar colour, not the style's light grey.
    bar.addMenu(QStringLiteral("File"));
    bar.resize(200, 30);
    const QImage shot = bar.grab().toImage();
    const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() / 2);
    EXPECT_LT(corner.lightness(), 100) << corner.name().toStdString();
    theme.setColorScheme(ColorScheme::light);
}

} // namespace
} // namespace vorn
