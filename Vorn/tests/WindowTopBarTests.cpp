// The window top bar: its preference, height, layout and window chrome, the
// tab strip's widths, the inline rename with its name checks, reordering by
// drag, the Canvas menu, and the bar rendered in light and dark at two
// pixel ratios.

#include "Vorn/Window/TopBar/WindowTopBar.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/TopBar/CanvasTabCommands.h"
#include "Vorn/Window/TopBar/CanvasTabDropDelegate.h"
#include "Vorn/Window/TopBar/CanvasTabItem.h"
#include "Vorn/Window/TopBar/CanvasTabRename.h"
#include "Vorn/Window/TopBar/CanvasTabStripView.h"
#include "Vorn/Window/TopBar/SettingsPresentation.h"
#include "Vorn/Window/TopBar/TopBarIconButton.h"
#include "Vorn/Window/TopBar/WindowTopBarPreferences.h"
#include "Vorn/Window/WindowChrome.h"
#include "Vorn/editor/EditorLayoutPreferences.h"
#include "Vorn/sync/CanvasCloudServices.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasTabsControllerTestSupport.h"
#include "KitTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest/QTest>

namespace vorn {
namespace {

using testing::run;

class RecordingChrome : public VornWindowChroming {
public:
    std::vector<double> heights;
    int drags = 0;
    int doubleClicks = 0;
    WindowTopBar* reenter = nullptr;
    void setBarHeight(double height) override { heights.push_back(height); }
    void beginWindowDrag() override {
        ++drags;
        // A change event of the same gesture arriving during the call.
        if (reenter)
            reenter->dragWindow();
    }
    void performTitlebarDoubleClick() override { ++doubleClicks; }
};

class WindowTopBarTests : public testing::TabsFixture {
protected:
    ThemeManager theme;
    ToastManager toasts;
    EditorLayoutPreferences editor{settings, "mac", true};
    WindowTopBarPreferences preferences{settings, "mac"};
    VaultCoordinator coordinator;
    CanvasCloudServices cloud;
    CanvasStateManager canvasStates{testing::testVaultManager(), testing::testCRDTCoordinator(), toasts, 2.0};
    VaultBrowserViewModel browser{testing::testVaultManager(), canvasStates, cloud};
    std::unique_ptr<CanvasState> canvasState =
        std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    CanvasWindowLayout windowLayout;
    CatalystChromeState chromeState;
    RecordingChrome chrome;
    bool settingsShown = false;
    std::unique_ptr<WindowTopBar> bar;

    void SetUp() override {
        TabsFixture::SetUp();
        chromeState.setIsFullScreen(false);
    }
    void TearDown() override {
        bar.reset();
        chromeState.setIsFullScreen(false);
    }
    WindowTopBar& makeBar(int width = 1000) {
        bar = std::make_unique<WindowTopBar>(WindowTopBarEnvironment{*tabs, *canvasState, windowLayout, theme,
                                                                     coordinator, preferences, chromeState,
                                                                     editor, testing::testVaultManager(),
                                                                     browser, toasts, &chrome},
                                             Binding<bool>::to(settingsShown));
        bar->resize(width, 400);
        bar->rename().renameCanvas = [this](QUrl url, QString name) -> QCoro::Task<void> {
            renamed.emplace_back(url, name);
            pendingDuringRename.push_back(tabs->pendingTitles().value(*idOf(url)));
            co_return;
        };
        bar->rename().canvasFolder = [this] { return std::optional(QUrl::fromLocalFile(folderPath())); };
        bar->rename().reportRefusal = [this](const QString& message) { refusals.push_back(message); };
        return *bar;
    }
    CanvasTabItem* itemAt(std::size_t index) const { return bar->strip()->item(tabAt(index)); }

    std::vector<std::pair<QUrl, QString>> renamed;
    std::vector<QString> pendingDuringRename;
    std::vector<QString> refusals;
};

// ---- Preferences and height

TEST_F(WindowTopBarTests, TheCompactChoiceIsStoredUnderItsDeviceKeyOnEveryAssignment) {
    EXPECT_EQ(preferences.key(), "canvas.compactBar.mac");
    EXPECT_FALSE(preferences.isCompact());
    EXPECT_FALSE(settings.contains("canvas.compactBar.mac"));
    preferences.setIsCompact(false);
    EXPECT_TRUE(settings.contains("canvas.compactBar.mac"));
    preferences.setIsCompact(true);
    WindowTopBarPreferences other(settings, "mac");
    EXPECT_TRUE(other.isCompact());
    other.setIsCompact(false);
    EXPECT_FALSE(WindowTopBarPreferences(settings, "mac").isCompact());
}

TEST_F(WindowTopBarTests, TheBarPublishesItsHeightToTheCanvasAndTheChrome) {
    makeBar();
    EXPECT_EQ(WindowTopBar::height(preferences), 68);
    EXPECT_EQ(windowLayout.topBarHeight, 68);
    EXPECT_EQ(chrome.heights, std::vector<double>{68});
    preferences.setIsCompact(true);
    EXPECT_EQ(bar->barHeight(), 58);
    EXPECT_EQ(windowLayout.topBarHeight, 58);
    preferences.setIsCompact(false);
    EXPECT_EQ(chrome.heights, (std::vector<double>{68, 58, 68}));

    // Without a chrome the canvas still learns the height.
    bar->setWindowChrome(nullptr);
    preferences.setIsCompact(true);
    EXPECT_EQ(windowLayout.topBarHeight, 58);
    EXPECT_EQ(chrome.heights.size(), 3u);
}

TEST_F(WindowTopBarTests, TheSharedChromeIsWhatWasInstalled) {
    makeBar();
    bar->setWindowChrome(nullptr);
    EXPECT_EQ(bar->windowChrome(), nullptr);
    QWidget window;
    QtWindowChrome windowChrome(window, chromeState);
    bar->setWindowChrome(&windowChrome);
    EXPECT_EQ(bar->windowChrome(), &windowChrome);
    bar->windowChrome()->beginWindowDrag(); // no window system move offscreen; nothing happens
    bar->setWindowChrome(nullptr);
    EXPECT_EQ(bar->windowChrome(), nullptr);
}

TEST_F(WindowTopBarTests, TheLeadingGroupKeepsRoomForTheWindowButtonsAndFollowsTheSidebar) {
    makeBar();
    EXPECT_EQ(bar->leadingGroupWidth(), 214);
    EXPECT_EQ(bar->sidebarButton()->x(), 90);
    EXPECT_EQ(bar->backButton()->x(), 130);
    EXPECT_EQ(bar->forwardButton()->x(), 170);
    EXPECT_EQ(bar->strip()->x(), 214);
    bar->setSidebarWidth(320);
    EXPECT_EQ(bar->leadingGroupWidth(), 320);
    EXPECT_EQ(bar->strip()->x(), 320);
    bar->setSidebarWidth(0);
    chromeState.setIsFullScreen(true);
    EXPECT_EQ(bar->leadingInset(), 8);
    EXPECT_EQ(bar->sidebarButton()->x(), 8);
    EXPECT_EQ(bar->leadingGroupWidth(), 132);
    chromeState.setIsFullScreen(false);
    EXPECT_EQ(bar->sidebarButton()->x(), 90);
    // The trailing group ends 12 points before the bar's end.
    EXPECT_EQ(bar->settingsButton()->geometry().right() + 1, 1000 - 12);
    EXPECT_EQ(bar->settingsButton()->y(), (68 - 36) / 2);
}

TEST_F(WindowTopBarTests, EmptyPartsOfTheBarDragTheWindowOnceAndAnswerDoubleClicks) {
    makeBar();
    chrome.reenter = bar.get();
    const QPoint empty(600, 30);
    QTest::mousePress(bar.get(), Qt::LeftButton, Qt::NoModifier, empty);
    QTest::mouseMove(bar.get(), empty + QPoint(1, 0));
    EXPECT_EQ(chrome.drags, 0);
    QTest::mouseMove(bar.get(), empty + QPoint(6, 0));
    QTest::mouseMove(bar.get(), empty + QPoint(12, 0));
    QTest::mouseRelease(bar.get(), Qt::LeftButton, Qt::NoModifier, empty + QPoint(12, 0));
    EXPECT_EQ(chrome.drags, 1);
    EXPECT_FALSE(bar->isDraggingWindow());
    QTest::mouseDClick(bar.get(), Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(chrome.doubleClicks, 1);
    // Below the bar nothing is the bar's.
    QTest::mouseDClick(bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 200));
    EXPECT_EQ(chrome.doubleClicks, 1);
    bar->setWindowChrome(nullptr);
    bar->dragWindow();
    EXPECT_EQ(chrome.drags, 1);
}

TEST_F(WindowTopBarTests, TheCompactToggleAndItsAccessibilityActionFlipTheBar) {
    makeBar();
    EXPECT_EQ(bar->accessibilityActionName(), "Use compact tab bar");
    bar->performAccessibilityAction();
    EXPECT_TRUE(preferences.isCompact());
    EXPECT_EQ(bar->accessibilityActionName(), "Use regular tab bar");
    bar->performAccessibilityAction();
    EXPECT_FALSE(preferences.isCompact());

    std::unique_ptr<QMenu> menu(bar->makeContextMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* toggle = menu->actions().front();
    EXPECT_EQ(toggle->text(), "Compact tab bar");
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(preferences.isCompact());
}

TEST_F(WindowTopBarTests, BackAndForwardFollowTheSelectedTabsHistory) {
    makeBar();
    EXPECT_FALSE(bar->backButton()->isEnabled());
    EXPECT_FALSE(bar->forwardButton()->isEnabled());
    bind(*tabs);
    const QUuid a = canvas("A");
    tabs->canvasDidLoad(a, false);
    EXPECT_FALSE(bar->backButton()->isEnabled());
    tabs->canvasDidLoad(canvas("B"), false);
    EXPECT_TRUE(bar->backButton()->isEnabled());
    EXPECT_FALSE(bar->forwardButton()->isEnabled());
    EXPECT_TRUE(run(tabs->goBack()));
    EXPECT_FALSE(bar->backButton()->isEnabled());
    EXPECT_TRUE(bar->forwardButton()->isEnabled());
    bar->settingsButton()->click();
    EXPECT_TRUE(settingsShown);
}

// ---- The strip

TEST_F(WindowTopBarTests, TabWidthsShareTheStripBetween110And240Points) {
    EXPECT_EQ(CanvasTabStripView::maximumTabWidth(500, 0), 240);
    EXPECT_EQ(CanvasTabStripView::maximumTabWidth(500, 1), 240);
    EXPECT_EQ(CanvasTabStripView::maximumTabWidth(500, 4), 125);
    EXPECT_EQ(CanvasTabStripView::maximumTabWidth(500, 5), 110);

    makeBar();
    bind(*tabs);
    CanvasTabStripView& strip = *bar->strip();
    strip.resize(500, 68);
    const QString longTitle = "A canvas with a title far too long for any tab";
    struct Row {
        int tabs;
        int widest;
        bool scrolls;
    };
    for (const Row& row : {Row{1, 240, false}, Row{4, 125, false}, Row{5, 110, true}}) {
        SCOPED_TRACE(row.tabs);
        while (static_cast<int>(tabs->strip().tabs.size()) < row.tabs)
            tabs->canvasDidLoad(canvas(longTitle), true);
        EXPECT_EQ(strip.isScrollEnabled(), row.scrolls);
        for (CanvasTabItem* item : strip.items())
            EXPECT_LE(item->width(), row.widest);
        EXPECT_GE(strip.items().front()->width(), row.widest - 1);
    }
    // A short title makes a narrow tab, never under 110 points.
    bar.reset();
    canvases.clear();
    settings.clear();
    tabs = makeTabs("mac");
    makeBar();
    bind(*tabs);
    tabs->canvasDidLoad(canvas("A"), true);
    ASSERT_EQ(bar->strip()->items().size(), 1u);
    EXPECT_EQ(bar->strip()->items().front()->width(), 110);
}

TEST_F(WindowTopBarTests, ATabShowsItsTitleAndACloseButtonNamedAfterIt) {
    makeBar();
    openTabs({"Roadmap", "Notes"});
    CanvasTabItem* first = itemAt(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "Roadmap");
    EXPECT_EQ(first->closeButton()->accessibleName(), "Close Roadmap tab");
    EXPECT_FALSE(first->isSelected());
    EXPECT_TRUE(itemAt(1)->isSelected());
    first->closeButton()->click();
    for (int i = 0; i < 10 && tabs->strip().tabs.size() == 2; ++i)
        testing::drainEvents();
    EXPECT_EQ(tabs->strip().tabs.size(), 1u);
    EXPECT_EQ(bar->strip()->items().size(), 1u);
}

TEST_F(WindowTopBarTests, ClickingATabNavigatesAndDocksAFullScreenEditorOnlyOnSuccess) {
    makeBar();
    openTabs({"A", "B"});
    editor.setPreferredPresentation(EditorPresentation::fullScreen);
    testing::RecordingTabGuard guard;
    guard.answer = false;
    tabs->setTutorialNavigationGuard(&guard);
    QTest::mouseClick(itemAt(0), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    testing::drainEvents();
    EXPECT_EQ(tabs->strip().selectedIndex(), 1u);
    EXPECT_EQ(editor.preferredPresentation(), EditorPresentation::fullScreen);
    tabs->setTutorialNavigationGuard(nullptr);
    QTest::mouseClick(itemAt(0), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    for (int i = 0; i < 10 && tabs->strip().selectedIndex() != 0u; ++i)
        testing::drainEvents();
    EXPECT_EQ(tabs->strip().selectedIndex(), 0u);
    EXPECT_EQ(editor.preferredPresentation(), EditorPresentation::docked);
}

// ---- Inline rename

TEST_F(WindowTopBarTests, ADoubleClickOpensTheFieldWithTheWholeTitleSelected) {
    makeBar();
    openTabs({"Roadmap"});
    QTest::mouseDClick(itemAt(0), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    testing::drainEvents();
    EXPECT_EQ(tabs->renamingTabID(), tabAt(0));
    ASSERT_TRUE(itemAt(0)->nameField());
    EXPECT_EQ(itemAt(0)->nameField()->text(), "Roadmap");
    EXPECT_EQ(itemAt(0)->nameField()->selectedText(), "Roadmap");
    EXPECT_EQ(bar->rename().draftSelection(), (std::pair<int, int>{0, 7}));
}

TEST_F(WindowTopBarTests, CommittingRenamesOnceWithTheTrimmedDraft) {
    makeBar();
    openTabs({"Roadmap"});
    CanvasTabRenameSession& rename = bar->rename();
    struct Row {
        const char* draft;
        bool escape;
        std::optional<QString> renamedTo;
    };
    for (const Row& row : {Row{"  Plan  ", false, QString("Plan")}, Row{"   ", false, std::nullopt},
                           Row{"Roadmap", false, std::nullopt}, Row{"Other", true, std::nullopt}}) {
        SCOPED_TRACE(row.draft);
        renamed.clear();
        tabs->setRenamingTabID(tabAt(0));
        CanvasTabNameField* field = itemAt(0)->nameField();
        ASSERT_TRUE(field);
        field->setText(row.draft);
        rename.setDraftName(row.draft);
        if (row.escape)
            QTest::keyClick(field, Qt::Key_Escape);
        else
            QTest::keyClick(field, Qt::Key_Return);
        // The field then goes and loses its focus: no second rename.
        rename.commitRename();
        testing::drainEvents();
        EXPECT_FALSE(tabs->renamingTabID());
        EXPECT_FALSE(itemAt(0)->nameField());
        if (row.renamedTo) {
            ASSERT_EQ(renamed.size(), 1u);
            EXPECT_EQ(renamed[0].first, urlOf("Roadmap"));
            EXPECT_EQ(renamed[0].second, *row.renamedTo);
            EXPECT_EQ(pendingDuringRename.back(), *row.renamedTo);
        } else {
            EXPECT_TRUE(renamed.empty());
        }
        EXPECT_TRUE(tabs->pendingTitles().isEmpty());
    }
}

TEST_F(WindowTopBarTests, ANameBecomesACanvasNameOnlyAsOneFileNameComponent) {
    struct Row {
        QString draft;
        std::optional<QString> accepted;
    };
    const std::vector<Row> rows{
        {"Plan", QString("Plan")},
        {"  Q3 plan: draft  ", QString("Q3 plan: draft")},
        {"Ideas...", QString("Ideas...")},
        {"a/b", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"a\\b", std::nullopt},
        {QString("a") + QChar(0) + "b", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {".hidden", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.draft.toStdString());
        const auto checked = checkedCanvasName(row.draft);
        if (row.accepted) {
            ASSERT_TRUE(checked);
            EXPECT_EQ(*checked, *row.accepted);
        } else {
            EXPECT_FALSE(checked);
        }
    }

    // A refused draft renames nothing and tells the user why.
    makeBar();
    openTabs({"Roadmap"});
    tabs->setRenamingTabID(tabAt(0));
    bar->rename().setDraftName("../Escape");
    bar->rename().commitRename();
    testing::drainEvents();
    EXPECT_TRUE(renamed.empty());
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(refusals[0].contains("“/”"));
    EXPECT_EQ(itemAt(0)->title(), "Roadmap");
}

TEST_F(WindowTopBarTests, ACanvasIsRenamedOnlyWhileItsFileLiesInTheCanvasFolder) {
    QDir(dir.path()).mkpath("Canvases/Sub");
    QDir(dir.path()).mkpath("Elsewhere");
    QFile::link(dir.filePath("Elsewhere"), dir.filePath("Canvases/Out"));
    const QUrl folder = QUrl::fromLocalFile(dir.filePath("Canvases"));
    struct Row {
        const char* path;
        bool inside;
    };
    for (const Row& row : {Row{"Canvases/Plan.json", true}, Row{"Canvases/Sub/Plan.json", true},
                           Row{"Elsewhere/Plan.json", false}, Row{"Canvases/../Elsewhere/Plan.json", false},
                           Row{"Canvases/Out/Plan.json", false}, Row{"Canvases", false}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(liesInCanvasFolder(QUrl::fromLocalFile(dir.filePath(row.path)), folder), row.inside);
    }
    EXPECT_FALSE(liesInCanvasFolder(QUrl::fromLocalFile(dir.filePath("Canvases/Plan.json")), std::nullopt));

    // Resolved outside the folder: no rename, no pending title.
    makeBar();
    openTabs({"Roadmap"});
    bar->rename().canvasFolder = [folder] { return std::optional(folder); };
    tabs->setRenamingTabID(tabAt(0));
    bar->rename().setDraftName("Plan");
    bar->rename().commitRename();
    testing::drainEvents();
    EXPECT_TRUE(renamed.empty());
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(tabs->pendingTitles().isEmpty());
}

// ---- Reordering by drag

TEST_F(WindowTopBarTests, DraggingATabOverOthersMovesItLiveAndStoresEachOrder) {
    std::optional<QUuid> dragged;
    const Binding<std::optional<QUuid>> binding = Binding<std::optional<QUuid>>::to(dragged);
    struct Row {
        const char* name;
        QString dragging;
        std::vector<QString> over;
        std::vector<std::vector<QString>> orders;
    };
    const std::vector<Row> rows{
        {"A over C", "A", {"C"}, {{"B", "C", "A", "D"}}},
        {"D over B", "D", {"B"}, {{"A", "D", "B", "C"}}},
        {"B over B", "B", {"B"}, {{"A", "B", "C", "D"}}},
        {"A across B then C", "A", {"B", "C"}, {{"B", "A", "C", "D"}, {"B", "C", "A", "D"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        canvases.clear();
        settings.clear();
        tabs = makeTabs("mac");
        const auto ids = openTabs({"A", "B", "C", "D"});
        const auto selection = tabs->strip().selectedTabID;
        const auto shown = tabs->loadedCanvasID();
        const auto tabOf = [&](const QString& name) {
            for (const CanvasTab& tab : tabs->strip().tabs)
                if (canvases.value(tab.canvasID()) == name)
                    return tab.id;
            return QUuid();
        };
        const auto order = [&] {
            std::vector<QString> names;
            for (const CanvasTab& tab : tabs->strip().tabs)
                names.push_back(canvases.value(tab.canvasID()));
            return names;
        };
        dragged = tabOf(row.dragging);
        for (std::size_t i = 0; i < row.over.size(); ++i) {
            CanvasTabDropDelegate{tabOf(row.over[i]), *tabs, binding}.dropEntered();
            EXPECT_EQ(order(), row.orders[i]);
            ASSERT_TRUE(stored(*tabs));
            EXPECT_EQ(*stored(*tabs), tabs->strip());
        }
        EXPECT_TRUE((CanvasTabDropDelegate{tabOf(row.over.back()), *tabs, binding}.performDrop()));
        EXPECT_FALSE(dragged);
        EXPECT_EQ(order(), row.orders.back());
        EXPECT_EQ(tabs->strip().selectedTabID, selection);
        EXPECT_EQ(tabs->loadedCanvasID(), shown);
        (void)ids;
    }
}

TEST_F(WindowTopBarTests, NothingMovesDuringASwitchOrForAVanishedTab) {
    const auto ids = openTabs({"A", "B", "C"});
    std::optional<QUuid> dragged = tabAt(0);
    const auto binding = Binding<std::optional<QUuid>>::to(dragged);
    const CanvasTabStrip before = tabs->strip();
    run(tabs->performSwitch([&]() -> QCoro::Task<bool> {
        CanvasTabDropDelegate{tabAt(2), *tabs, binding}.dropEntered();
        co_return true;
    }));
    EXPECT_EQ(tabs->strip(), before);
    dragged = QUuid::createUuid();
    CanvasTabDropDelegate{tabAt(2), *tabs, binding}.dropEntered();
    EXPECT_EQ(tabs->strip(), before);
    // After the switch, entering another tab moves it.
    dragged = before.tabs[0].id;
    CanvasTabDropDelegate{tabAt(2), *tabs, binding}.dropEntered();
    EXPECT_EQ(tabs->strip().tabs[2].id, before.tabs[0].id);
    (void)ids;
}

TEST_F(WindowTopBarTests, ADragThatEndsOffATabStillClearsTheDraggedTab) {
    makeBar();
    openTabs({"A", "B", "C"});
    const QUuid a = tabAt(0);
    std::vector<std::optional<QUuid>> duringDrag;
    bar->strip()->runDrag = [&](QDrag& drag) {
        duringDrag.push_back(bar->draggedTabID());
        EXPECT_TRUE(drag.mimeData()->hasFormat(canvasTabMimeType));
        EXPECT_FALSE(drag.mimeData()->hasText());
        // Over C, then released outside the bar.
        itemAt(2)->onDragEntered();
    };
    bar->strip()->beginTabDrag(a);
    EXPECT_EQ(duringDrag, std::vector<std::optional<QUuid>>{a});
    EXPECT_FALSE(bar->draggedTabID());
    EXPECT_EQ(tabs->strip().tabs[2].id, a);
}

TEST_F(WindowTopBarTests, ATabTakesOnlyTabDragsOfThisApplication) {
    makeBar();
    openTabs({"A", "B"});
    bar->strip()->runDrag = [](QDrag&) {};
    CanvasTabItem* target = itemAt(1);
    const auto enter = [&](QMimeData& data) {
        QDragEnterEvent event(QPoint(20, 20), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    QMimeData text;
    text.setText(tabAt(0).toString(QUuid::WithoutBraces));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/etc/passwd")});
    const CanvasTabStrip before = tabs->strip();
    EXPECT_FALSE(enter(text));
    EXPECT_FALSE(enter(files));
    EXPECT_EQ(tabs->strip(), before);

    std::unique_ptr<QMimeData> ours(makeCanvasTabDragData(tabAt(0)));
    EXPECT_TRUE(enter(*ours));
}

// ---- Menus

TEST_F(WindowTopBarTests, TheCanvasMenuFollowsTheNumberOfTabs) {
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("&File");
    QAction* oldClose = file->addAction("Close");
    oldClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    window.menuBar()->addMenu("&View");
    window.menuBar()->addMenu("&Help");
    SettingsPresentation presentation;
    CanvasTabCommands* commands = installCanvasMenu(window, *tabs, &presentation);

    QStringList titles;
    for (QAction* menu : window.menuBar()->actions())
        titles << menu->text().remove('&');
    EXPECT_EQ(titles, (QStringList{"File", "View", "Canvas", "Help"}));
    EXPECT_FALSE(file->actions().contains(oldClose));
    EXPECT_EQ(commands->closeTabAction()->text(), "Close Canvas Tab");
    EXPECT_EQ(commands->closeTabAction()->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(commands->previousTabAction()->shortcut(), QKeySequence("Ctrl+Shift+["));
    EXPECT_EQ(commands->nextTabAction()->shortcut(), QKeySequence("Ctrl+Shift+]"));
    EXPECT_EQ(commands->numberedTabAction(2)->text(), "Canvas Tab 3");
    EXPECT_EQ(commands->numberedTabAction(2)->shortcut(), QKeySequence("Ctrl+3"));
    EXPECT_EQ(commands->settingsAction()->text(), QString::fromUtf8("Settings…"));
    EXPECT_EQ(commands->settingsAction()->shortcut(), QKeySequence("Ctrl+,"));

    // No tabs: every tab item disabled, all still there.
    EXPECT_FALSE(commands->closeTabAction()->isEnabled());
    EXPECT_FALSE(commands->previousTabAction()->isEnabled());
    EXPECT_FALSE(commands->nextTabAction()->isEnabled());
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(commands->numberedTabAction(i)->isEnabled());
    EXPECT_EQ(commands->canvasMenu()->actions().size(), 12);

    openTabs({"A", "B", "C"});
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(commands->numberedTabAction(i)->isEnabled(), i < 3) << i;
    EXPECT_TRUE(run(tabs->selectTab(0)));
    loads.clear();
    commands->numberedTabAction(2)->trigger();
    for (int i = 0; i < 10 && tabs->strip().selectedIndex() != 2u; ++i)
        testing::drainEvents();
    EXPECT_EQ(tabs->strip().selectedIndex(), 2u);
    EXPECT_EQ(loadedNames(), std::vector<QString>{"C"});

    commands->settingsAction()->trigger();
    EXPECT_TRUE(presentation.isPresented());
}

TEST_F(WindowTopBarTests, WithoutASettingsPresentationSettingsIsDisabled) {
    QMainWindow window;
    CanvasTabCommands* commands = installCanvasMenu(window, *tabs, nullptr);
    EXPECT_FALSE(commands->settingsAction()->isEnabled());
    commands->settingsAction()->trigger();
    openTabs({"A"});
    EXPECT_TRUE(commands->closeTabAction()->isEnabled());
}

// ---- Rendering

TEST_F(WindowTopBarTests, TheBarDrawsItsTabsInLightAndDarkAndSharplyAtTwiceThePixels) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& palette = theme.selectedTheme();
        bar.reset();
        canvases.clear();
        settings.clear();
        tabs = makeTabs("mac");
        makeBar(900);
        openTabs({"Roadmap", "Notes"});
        bar->setSidebarWidth(0);
        const double stripX = bar->strip()->x();
        const QRect notTab = itemAt(0)->geometry().translated(int(stripX), 0);
        const QRect selected = itemAt(1)->geometry().translated(int(stripX), 0);
        for (const double dpr : {1.0, 2.0}) {
            SCOPED_TRACE(dpr);
            const QImage image = testing::renderWidget(*bar, dpr, QColor(255, 0, 255));
            testing::savePng(image,
                             QDir::temp().filePath(QStringLiteral("vorn-topbar-%1-%2.png")
                                                       .arg(scheme == ColorScheme::dark ? "dark" : "light")
                                                       .arg(dpr)));
            // The bar colour on the empty parts, the canvas colour on the selected tab.
            EXPECT_TRUE(testing::near(testing::pixelAt(image, {20, 50}), palette.windowBarColor, 6));
            EXPECT_TRUE(
                testing::near(testing::pixelAt(image, {selected.x() + 6.0, 60}), palette.canvasBgColor, 6));
            // The accent line: the top 2 points of the selected tab, exactly.
            const int accentRows = static_cast<int>(2 * dpr);
            const int sampleX = static_cast<int>((selected.x() + 6) * dpr);
            for (int y = 0; y < accentRows; ++y)
                EXPECT_TRUE(testing::near(image.pixelColor(sampleX, y), palette.brandAccent, 2)) << y;
            EXPECT_TRUE(testing::near(image.pixelColor(sampleX, accentRows), palette.canvasBgColor, 6));
            EXPECT_FALSE(
                testing::near(testing::pixelAt(image, {notTab.x() + 6.0, 1}), palette.brandAccent, 30));
            // Titles drawn in their colours, legible against their ground.
            const QRectF selectedTitle(selected.x() + 14, 20, 60, 28);
            EXPECT_GT(testing::countNear(image, selectedTitle, palette.nodeTitleTextColor, 40),
                      10 * dpr * dpr);
            const QRectF otherTitle(notTab.x() + 14, 20, 60, 28);
            EXPECT_GT(testing::countNear(image, otherTitle, palette.windowBarTextColor, 40), 10 * dpr * dpr);
            // The hairline along the bottom: one device pixel of the border colour at twice the pixels.
            if (dpr == 2.0) {
                const QColor hairline = image.pixelColor(40, 135);
                EXPECT_TRUE(testing::near(hairline,
                                          testing::over(palette.nodeBorderColor, palette.windowBarColor), 6));
                EXPECT_TRUE(testing::near(image.pixelColor(40, 133), palette.windowBarColor, 3));
            }
            // Below the bar the window shows through.
            EXPECT_EQ(testing::pixelAt(image, {20, 100}), QColor(255, 0, 255));
        }
    }
}

} // namespace
} // namespace vorn
