// Moving between tabs, closing tabs and reconciling the tabs with the Vault:
// the strip changes only after the new canvas loaded, and a refused or
// failed operation leaves the strip and the stored tabs as they were.

#include "CanvasTabsControllerTestSupport.h"

#include <QFile>

namespace vorn {
namespace {

using testing::run;
using testing::TabsFixture;

class CanvasTabsNavigationTests : public TabsFixture {
protected:
    // Three tabs A B C, one canvas each; `selected` is selected and shown.
    std::vector<QUuid> threeTabs(std::size_t selected) {
        const auto ids = openTabs({"A", "B", "C"});
        if (selected != 2) {
            EXPECT_TRUE(run(tabs->selectTab(static_cast<std::int64_t>(selected))));
        }
        loads.clear();
        return ids;
    }
    std::optional<std::size_t> selectedIndex() const { return tabs->strip().selectedIndex(); }
};

TEST_F(CanvasTabsNavigationTests, PreviousAndNextWrapAroundAndLoadTheCanvas) {
    auto ids = threeTabs(0);
    EXPECT_TRUE(run(tabs->selectPreviousTab()));
    EXPECT_EQ(selectedIndex(), 2u);
    EXPECT_EQ(tabs->loadedCanvasID(), ids[2]);
    EXPECT_TRUE(run(tabs->selectNextTab()));
    EXPECT_EQ(selectedIndex(), 0u);
    EXPECT_EQ(loadedNames(), (std::vector<QString>{"C", "A"}));
    EXPECT_EQ(stored(*tabs), tabs->strip());
}

TEST_F(CanvasTabsNavigationTests, OperationsThatChangeNothingAnswerTrueWithoutLoading) {
    // No tabs and no canvas: every operation has nothing to do.
    bind(*tabs);
    EXPECT_TRUE(run(tabs->selectPreviousTab()));
    EXPECT_TRUE(run(tabs->selectNextTab()));
    EXPECT_TRUE(run(tabs->selectTab(0)));
    EXPECT_TRUE(run(tabs->goBack()));
    EXPECT_TRUE(run(tabs->goForward()));
    EXPECT_TRUE(run(tabs->navigate([](CanvasTabStrip&) {})));

    // One tab, shown: previous, next, out-of-range indices, the ends of its history.
    openTabs({"A"});
    loads.clear();
    EXPECT_TRUE(run(tabs->selectPreviousTab()));
    EXPECT_TRUE(run(tabs->selectNextTab()));
    for (std::int64_t index : {-1, 1, 7})
        EXPECT_TRUE(run(tabs->selectTab(index))) << index;
    EXPECT_TRUE(run(tabs->goBack()));
    EXPECT_TRUE(run(tabs->goForward()));
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(switching.empty() || switching.size() % 2 == 0);
}

TEST_F(CanvasTabsNavigationTests, AnotherTabShowingTheSameCanvasStillAsksAndLoads) {
    bind(*tabs);
    const QUuid a = canvas("A");
    tabs->canvasDidLoad(a, true);
    tabs->canvasDidLoad(a, true);
    testing::RecordingTabGuard guard;
    tabs->setTutorialNavigationGuard(&guard);
    EXPECT_TRUE(run(tabs->selectTab(0)));
    EXPECT_EQ(selectedIndex(), 0u);
    EXPECT_EQ(guard.asked.size(), 1u);
    EXPECT_EQ(loadedNames(), std::vector<QString>{"A"});
    tabs->setTutorialNavigationGuard(nullptr);
}

TEST_F(CanvasTabsNavigationTests, AFailedLoadKeepsTheSelectionAndAClickOnItLoadsAgain) {
    threeTabs(0);
    const CanvasTabStrip before = tabs->strip();
    loadAnswer = false;
    EXPECT_FALSE(run(tabs->selectTab(1)));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_EQ(stored(*tabs), before);

    // Clicking the selected tab while another canvas is shown loads its
    // canvas again and stores the strip.
    loadAnswer = true;
    const QUuid other = *idOf(urlOf("B"));
    ASSERT_TRUE(run(tabs->performSwitch([&]() -> QCoro::Task<bool> {
        tabs->canvasDidLoad(other, false);
        co_return true;
    })));
    settings.remove(tabs->storageKey());
    const QUuid selected = *tabs->strip().selectedTabID;
    EXPECT_TRUE(run(tabs->navigate([selected](CanvasTabStrip& s) { s.select(selected); })));
    EXPECT_EQ(loadedNames(), (std::vector<QString>{"B", "A"}));
    EXPECT_EQ(tabs->loadedCanvasID(), selectedCanvas());
    EXPECT_EQ(stored(*tabs), before);
}

TEST_F(CanvasTabsNavigationTests, TwoQuickNextsMoveTwoTabsOn) {
    threeTabs(0);
    auto next = [](CanvasTabsController& t, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await t.selectNextTab();
    };
    std::optional<bool> one, two;
    auto first = next(*tabs, one);
    auto second = next(*tabs, two);
    for (int i = 0; i < 20 && !two; ++i)
        testing::drainEvents();
    EXPECT_EQ(one, true);
    EXPECT_EQ(two, true);
    EXPECT_EQ(selectedIndex(), 2u);
    EXPECT_EQ(loadedNames(), (std::vector<QString>{"B", "C"}));
}

TEST_F(CanvasTabsNavigationTests, ATabWhoseCanvasWasDeletedCannotBeSelected) {
    threeTabs(0);
    canvases.remove(*idOf(urlOf("B")));
    const CanvasTabStrip before = tabs->strip();
    EXPECT_FALSE(run(tabs->selectTab(1)));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_TRUE(loads.empty());
}

TEST_F(CanvasTabsNavigationTests, ARefusingGuardOrACancelledCallerChangesNothing) {
    threeTabs(0);
    const CanvasTabStrip before = tabs->strip();
    testing::RecordingTabGuard guard;
    guard.answer = false;
    tabs->setTutorialNavigationGuard(&guard);
    EXPECT_FALSE(run(tabs->selectNextTab()));
    EXPECT_EQ(guard.asked, std::vector<std::optional<QUrl>>{urlOf("B")});
    tabs->setTutorialNavigationGuard(nullptr);
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(run(tabs->selectNextTab(cancelled)));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_EQ(stored(*tabs), before);
    EXPECT_TRUE(loads.empty());
}

TEST_F(CanvasTabsNavigationTests, BackAndForwardWalkTheSelectedTabsHistory) {
    bind(*tabs);
    const QUuid a = canvas("A");
    const QUuid b = canvas("B");
    tabs->canvasDidLoad(a, false);
    tabs->canvasDidLoad(b, false);
    EXPECT_TRUE(run(tabs->goBack()));
    EXPECT_EQ(tabs->strip().selectedTab()->historyIndex, 0);
    EXPECT_EQ(tabs->loadedCanvasID(), a);
    EXPECT_TRUE(run(tabs->goForward()));
    EXPECT_EQ(tabs->strip().selectedTab()->historyIndex, 1);
    EXPECT_EQ(loadedNames(), (std::vector<QString>{"A", "B"}));
}

// ---- Closing

TEST_F(CanvasTabsNavigationTests, ClosingTheSelectedTabLoadsItsNeighbourFirst) {
    struct Row {
        std::size_t selected;
        const char* loaded;
        std::size_t selectedAfter;
    };
    for (const Row& row : {Row{1, "C", 1}, Row{2, "B", 1}}) {
        SCOPED_TRACE(row.loaded);
        canvases.clear();
        settings.clear();
        tabs = makeTabs("mac");
        threeTabs(row.selected);
        const QUuid closing = tabAt(row.selected);
        EXPECT_TRUE(run(tabs->closeTab(closing)));
        EXPECT_EQ(loadedNames(), std::vector<QString>{row.loaded});
        EXPECT_EQ(tabs->strip().tabs.size(), 2u);
        EXPECT_EQ(selectedIndex(), row.selectedAfter);
        EXPECT_EQ(stored(*tabs), tabs->strip());
    }
}

TEST_F(CanvasTabsNavigationTests, ClosingATabThatIsNotSelectedNeitherAsksNorLoads) {
    threeTabs(2);
    testing::RecordingTabGuard guard;
    tabs->setTutorialNavigationGuard(&guard);
    const QUuid shown = *tabs->loadedCanvasID();
    EXPECT_TRUE(run(tabs->closeTab(tabAt(0))));
    EXPECT_TRUE(guard.asked.empty());
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(tabs->loadedCanvasID(), shown);
    EXPECT_EQ(tabs->strip().tabs.size(), 2u);
    EXPECT_EQ(stored(*tabs), tabs->strip());
    EXPECT_FALSE(run(tabs->closeTab(QUuid::createUuid())));
    tabs->setTutorialNavigationGuard(nullptr);
}

TEST_F(CanvasTabsNavigationTests, ClosingTheOnlyTabClosesTheCanvasUnlessThatFails) {
    openTabs({"A"});
    const CanvasTabStrip before = tabs->strip();
    testing::RecordingTabGuard guard;
    guard.tutorialActive = true;
    tabs->setTutorialNavigationGuard(&guard);

    closeAnswer = false;
    EXPECT_FALSE(run(tabs->closeTab(tabAt(0))));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_TRUE(tabs->loadedCanvasID());

    closeAnswer = true;
    EXPECT_TRUE(run(tabs->closeTab(before.tabs[0].id)));
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(tabs->strip().tabs.empty());
    EXPECT_FALSE(tabs->loadedCanvasID());
    EXPECT_EQ(stored(*tabs), CanvasTabStrip{});
    // The guard heard of leaving with no destination, before and in the step.
    ASSERT_FALSE(guard.asked.empty());
    for (const auto& target : guard.asked)
        EXPECT_EQ(target, std::nullopt);
    tabs->setTutorialNavigationGuard(nullptr);
}

TEST_F(CanvasTabsNavigationTests, ASecondQuickCloseFindsItsTabGone) {
    openTabs({"A", "B"});
    const QUuid selected = *tabs->strip().selectedTabID;
    auto close = [](CanvasTabsController& t, QUuid id, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await t.closeTab(id);
    };
    std::optional<bool> one, two;
    auto first = close(*tabs, selected, one);
    auto second = close(*tabs, selected, two);
    for (int i = 0; i < 20 && !two; ++i)
        testing::drainEvents();
    EXPECT_EQ(one, true);
    EXPECT_EQ(two, false);
    EXPECT_EQ(tabs->strip().tabs.size(), 1u);
}

TEST_F(CanvasTabsNavigationTests, ClosingOntoADeletedOrUnloadableCanvasKeepsEveryTab) {
    threeTabs(1);
    const CanvasTabStrip before = tabs->strip();
    canvases.remove(*idOf(urlOf("C")));
    EXPECT_FALSE(run(tabs->closeTab(tabAt(1))));
    EXPECT_EQ(tabs->strip(), before);
    canvases.insert(before.tabs[2].canvasID(), "C");
    loadAnswer = false;
    EXPECT_FALSE(run(tabs->closeTab(tabAt(1))));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_EQ(stored(*tabs), before);
}

// ---- Reconciling with the Vault

TEST_F(CanvasTabsNavigationTests, AVaultChangeThatTouchesNoOpenCanvasOnlyStoresAndAnnounces) {
    threeTabs(0);
    settings.remove(tabs->storageKey());
    testing::SignalCount changes(tabs.get(), &CanvasTabsController::objectWillChange);
    const CanvasTabStrip before = tabs->strip();
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_EQ(stored(*tabs), before);
    EXPECT_GT(changes.count(), 0);
    EXPECT_TRUE(loads.empty());
}

TEST_F(CanvasTabsNavigationTests, ReconcilingLoadsWhatTheSelectedTabNowShows) {
    struct Row {
        const char* name;
        bool withHistory;
        std::vector<QString> loaded;
        std::size_t tabsAfter;
    };
    for (const Row& row : {Row{"tab closes, neighbour loads", false, {"C"}, 2},
                           Row{"tab stays on its earlier canvas", true, {"Earlier"}, 3}}) {
        SCOPED_TRACE(row.name);
        canvases.clear();
        settings.clear();
        tabs = makeTabs("mac");
        threeTabs(1);
        if (row.withHistory) {
            const QUuid earlier = canvas("Earlier");
            tabs->canvasDidLoad(earlier, false);
            tabs->canvasDidLoad(*idOf(urlOf("B")), false);
        }
        loads.clear();
        canvases.remove(*idOf(urlOf("B")));
        EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
        EXPECT_EQ(loadedNames(), row.loaded);
        EXPECT_EQ(tabs->strip().tabs.size(), row.tabsAfter);
        EXPECT_EQ(tabs->loadedCanvasID(), selectedCanvas());
        EXPECT_EQ(stored(*tabs), tabs->strip());
    }
}

TEST_F(CanvasTabsNavigationTests, ReconcilingAfterEveryCanvasWentClosesTheWindowsCanvas) {
    threeTabs(0);
    canvases.clear();
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
    EXPECT_TRUE(tabs->strip().tabs.empty());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(tabs->loadedCanvasID());
    EXPECT_EQ(stored(*tabs), CanvasTabStrip{});
}

TEST_F(CanvasTabsNavigationTests, ReconcilingEndsATutorialWhoseCanvasIsGoneBeforePruning) {
    threeTabs(0);
    testing::RecordingTabGuard guard;
    tabs->setTutorialNavigationGuard(&guard);
    const QString tutorialFile = dir.filePath("Tutorial.json");
    guard.protectedCanvas = QUrl::fromLocalFile(tutorialFile);

    // Present, or the tutorial not running: nothing to end.
    QFile(tutorialFile).open(QIODevice::WriteOnly);
    guard.tutorialActive = true;
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
    QFile::remove(tutorialFile);
    guard.tutorialActive = false;
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
    EXPECT_TRUE(guard.calls.empty());

    guard.tutorialActive = true;
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
    EXPECT_EQ(guard.calls, (std::vector<std::string>{"skip", "cancelPending"}));
    tabs->setTutorialNavigationGuard(nullptr);
}

TEST_F(CanvasTabsNavigationTests, AStaleOrUnreadyReconciliationDoesNothing) {
    threeTabs(0);
    settings.remove(tabs->storageKey());
    canvases.clear();
    const CanvasTabStrip before = tabs->strip();
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(QUuid::createUuid()); })));
    ready = false;
    EXPECT_TRUE(run(tabs->performSwitch([&] { return tabs->reconcileWithVault(vault); })));
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_FALSE(settings.contains(tabs->storageKey()));
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(closes, 0);
}

} // namespace
} // namespace vorn
