// The tab controller's binding, stored strip, queries and the switch queue
// with the ways of opening a canvas through it.

#include "CanvasTabsControllerTestSupport.h"

namespace vorn {
namespace {

using testing::run;
using testing::TabGate;
using testing::TabsFixture;

class CanvasTabsControllerTests : public TabsFixture {};

TEST_F(CanvasTabsControllerTests, TheStorageKeyNamesTheDeviceAndTheVaultInUpperCase) {
    EXPECT_EQ(tabs->storageKey(), "canvas.tabs.mac.");
    bind(*tabs);
    const QString upper = vault.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(tabs->storageKey(), "canvas.tabs.mac." + upper);
    EXPECT_EQ(tabs->storageKey().size(), QString("canvas.tabs.mac.").size() + 36);

    // Another device keeps its own strip of the same Vault.
    tabs->canvasDidLoad(canvas("A"), false);
    auto pad = makeTabs("pad");
    bind(*pad);
    EXPECT_EQ(pad->storageKey(), "canvas.tabs.pad." + upper);
    EXPECT_FALSE(pad->hasStoredState());
    EXPECT_TRUE(pad->strip().tabs.empty());
    EXPECT_TRUE(settings.contains("canvas.tabs.mac." + upper));
    EXPECT_FALSE(settings.contains("canvas.tabs.pad." + upper));
}

TEST_F(CanvasTabsControllerTests, AVaultWithoutStoredTabsGetsItsKeyWithTheFirstLoadedCanvas) {
    testing::SignalCount changes(tabs.get(), &CanvasTabsController::objectWillChange);
    bind(*tabs);
    EXPECT_FALSE(tabs->hasStoredState());
    EXPECT_TRUE(tabs->strip().tabs.empty());
    EXPECT_FALSE(settings.contains(tabs->storageKey()));

    const QUuid a = canvas("A");
    tabs->canvasDidLoad(a, false);
    EXPECT_TRUE(tabs->hasStoredState());
    EXPECT_EQ(tabs->loadedCanvasID(), a);
    EXPECT_EQ(tabs->selectedCanvasURL(), urlOf("A"));
    EXPECT_GT(changes.count(), 0);
    // Stored as bytes, the JSON of the strip.
    EXPECT_EQ(settings.value(tabs->storageKey()).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(stored(*tabs), tabs->strip());

    // A second window of the same device restores it.
    auto restored = makeTabs("mac");
    bind(*restored);
    EXPECT_TRUE(restored->hasStoredState());
    EXPECT_EQ(restored->strip(), tabs->strip());
    EXPECT_FALSE(restored->loadedCanvasID());
}

TEST_F(CanvasTabsControllerTests, BindingTheSameVaultAgainKeepsTheStripInMemory) {
    const auto ids = openTabs({"A", "B"});
    const CanvasTabStrip before = tabs->strip();
    settings.remove(tabs->storageKey());
    bool replacedResolverAsked = false;
    tabs->bind(
        vault,
        [&](const QUuid&) -> std::optional<QUrl> {
            replacedResolverAsked = true;
            return urlOf("X");
        },
        [] { return true; });
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_EQ(tabs->loadedCanvasID(), ids[1]);
    EXPECT_EQ(tabs->selectedCanvasURL(), urlOf("X"));
    EXPECT_TRUE(replacedResolverAsked);
    EXPECT_FALSE(settings.contains(tabs->storageKey()));
}

TEST_F(CanvasTabsControllerTests, StoredTabsOfDeletedCanvasesArePrunedOnlyWhileTheVaultIsReady) {
    const auto ids = openTabs({"A", "B"});
    const CanvasTabStrip full = tabs->strip();
    canvases.clear();

    // Not ready: the tabs stay, unresolved.
    ready = false;
    auto waiting = makeTabs("mac");
    bind(*waiting);
    EXPECT_EQ(waiting->strip(), full);
    EXPECT_EQ(waiting->title(ids[0]), "Canvas");
    EXPECT_TRUE(waiting->openCanvasURLs().empty());
    EXPECT_FALSE(waiting->selectedCanvasURL());

    ready = true;
    auto pruned = makeTabs("mac");
    bind(*pruned);
    EXPECT_TRUE(pruned->hasStoredState());
    EXPECT_TRUE(pruned->strip().tabs.empty());
    EXPECT_EQ(stored(*pruned), CanvasTabStrip{});
}

TEST_F(CanvasTabsControllerTests, ACanvasOnlyInABackHistoryIsPrunedToo) {
    bind(*tabs);
    const QUuid gone = canvas("Gone");
    const QUuid kept = canvas("Kept");
    tabs->canvasDidLoad(gone, false);
    tabs->canvasDidLoad(kept, false);
    ASSERT_EQ(tabs->strip().tabs.front().history, (std::vector<QUuid>{gone, kept}));
    canvases.remove(gone);
    auto restored = makeTabs("mac");
    bind(*restored);
    ASSERT_EQ(restored->strip().tabs.size(), 1u);
    EXPECT_EQ(restored->strip().tabs.front().history, std::vector<QUuid>{kept});
    EXPECT_EQ(restored->strip().tabs.front().historyIndex, 0);
}

TEST_F(CanvasTabsControllerTests, AnUnreadableStoredStripBecomesAStoredEmptyOne) {
    bind(*tabs);
    settings.setValue(tabs->storageKey(), QByteArray("{broken"));
    auto restored = makeTabs("mac");
    bind(*restored);
    EXPECT_TRUE(restored->hasStoredState());
    EXPECT_TRUE(restored->strip().tabs.empty());
    EXPECT_EQ(stored(*restored), CanvasTabStrip{});
}

TEST_F(CanvasTabsControllerTests, ATitleIsThePendingOneThenTheCanvasTitleThenTheFileName) {
    bind(*tabs);
    const QUuid titled = canvas("Plan.v2");
    const QUuid untitled = canvas("Sketch");
    const QUuid missing = QUuid::createUuid();
    tabs->canvasTitleReader = [&](const QUrl& url) -> std::optional<QString> {
        if (url == urlOf("Plan.v2"))
            return QStringLiteral("Roadmap");
        return std::nullopt;
    };
    EXPECT_EQ(tabs->title(titled), "Roadmap");
    EXPECT_EQ(tabs->title(untitled), "Sketch");
    EXPECT_EQ(tabs->title(missing), "Canvas");
    tabs->setPendingTitle(titled, QStringLiteral("Renaming"));
    tabs->setPendingTitle(missing, QStringLiteral("Still shown"));
    EXPECT_EQ(tabs->title(titled), "Renaming");
    EXPECT_EQ(tabs->title(missing), "Still shown");
    tabs->setPendingTitle(titled, std::nullopt);
    EXPECT_EQ(tabs->title(titled), "Roadmap");
}

TEST_F(CanvasTabsControllerTests, ALoadReportedDuringASwitchOnlyRecordsTheCanvas) {
    bind(*tabs);
    const QUuid a = canvas("A");
    const QUuid b = canvas("B");
    tabs->canvasDidLoad(a, false);
    const CanvasTabStrip before = tabs->strip();
    const bool result = run(tabs->performSwitch([&]() -> QCoro::Task<bool> {
        tabs->canvasDidLoad(b, true);
        co_return true;
    }));
    EXPECT_TRUE(result);
    EXPECT_EQ(tabs->loadedCanvasID(), b);
    EXPECT_EQ(tabs->strip(), before);
    EXPECT_EQ(stored(*tabs), before);
}

// ---- The switch queue and opening

TEST_F(CanvasTabsControllerTests, OpensMadeBackToBackLoadInCallOrderOneAtATime) {
    bind(*tabs);
    canvas("A");
    canvas("B");
    TabGate gateA;
    gate = &gateA;
    std::optional<bool> first;
    std::optional<bool> second;
    auto opener = [](CanvasTabsController& t, QUrl url, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await t.openCanvas(url, true);
    };
    auto one = opener(*tabs, urlOf("A"), first);
    auto two = opener(*tabs, urlOf("B"), second);
    testing::drainEvents();
    // The second waits for the first, which waits at the gate.
    EXPECT_EQ(loadedNames(), std::vector<QString>{"A"});
    EXPECT_TRUE(tabs->isSwitching());
    gate = nullptr;
    gateA.open();
    for (int i = 0; i < 20 && !second; ++i)
        testing::drainEvents();
    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
    EXPECT_EQ(loadedNames(), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(switching, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(tabs->isSwitching());
    EXPECT_EQ(tabs->strip().tabs.size(), 2u);
    EXPECT_EQ(selectedCanvas(), idOf(urlOf("B")));
}

TEST_F(CanvasTabsControllerTests, ASwitchCancelledBeforeItsTurnNeverRunsAndTheNextOneStillDoes) {
    bind(*tabs);
    canvas("A");
    canvas("B");
    canvas("C");
    TabGate gateA;
    gate = &gateA;
    std::optional<bool> a, b, c;
    auto opener = [](CanvasTabsController& t, QUrl url, CancellationToken token,
                     std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await t.openCanvas(url, true, token);
    };
    CancellationToken cancelB;
    auto one = opener(*tabs, urlOf("A"), {}, a);
    auto two = opener(*tabs, urlOf("B"), cancelB, b);
    auto three = opener(*tabs, urlOf("C"), {}, c);
    testing::drainEvents();
    cancelB.cancel();
    gate = nullptr;
    gateA.open();
    for (int i = 0; i < 20 && !c; ++i)
        testing::drainEvents();
    EXPECT_EQ(a, true);
    EXPECT_EQ(b, false);
    EXPECT_EQ(c, true);
    EXPECT_EQ(loadedNames(), (std::vector<QString>{"A", "C"}));
}

TEST_F(CanvasTabsControllerTests, OpeningPlacesTheReportedCanvasInTheSelectedOrANewTab) {
    const auto ids = openTabs({"A"});
    canvas("B");
    canvas("C");
    // In the selected tab: its history grows.
    EXPECT_TRUE(run(tabs->openCanvas(urlOf("B"), false)));
    ASSERT_EQ(tabs->strip().tabs.size(), 1u);
    EXPECT_EQ(tabs->strip().tabs[0].history, (std::vector<QUuid>{ids[0], *idOf(urlOf("B"))}));
    // Already the current canvas: nothing changes.
    const CanvasTabStrip same = tabs->strip();
    EXPECT_TRUE(run(tabs->openCanvas(urlOf("B"), false)));
    EXPECT_EQ(tabs->strip(), same);
    // In a new tab, right after the selected one.
    EXPECT_TRUE(run(tabs->openCanvas(urlOf("C"), true)));
    ASSERT_EQ(tabs->strip().tabs.size(), 2u);
    EXPECT_EQ(tabs->strip().selectedTabID, tabAt(1));
    EXPECT_EQ(selectedCanvas(), idOf(urlOf("C")));
    EXPECT_EQ(stored(*tabs), tabs->strip());
}

TEST_F(CanvasTabsControllerTests, AnOpenThatFailsOrReportsNoCanvasLeavesTheStripAndTheStoredTabs) {
    openTabs({"A"});
    canvas("B");
    const CanvasTabStrip before = tabs->strip();
    struct Row {
        const char* name;
        bool answer;
        bool reports;
    };
    for (const Row& row : {Row{"load fails", false, true}, Row{"no canvas reported", true, false}}) {
        SCOPED_TRACE(row.name);
        loadAnswer = row.answer;
        loadReports = row.reports;
        EXPECT_FALSE(run(tabs->openCanvas(urlOf("B"), true)));
        EXPECT_EQ(tabs->strip(), before);
        EXPECT_EQ(stored(*tabs), before);
    }
}

TEST_F(CanvasTabsControllerTests, AFreshControllerCannotOpenUntilALoaderIsInstalled) {
    CanvasTabsController fresh(settings, "mac");
    EXPECT_FALSE(run(fresh.openCanvas(urlOf("A"), true)));
    EXPECT_TRUE(fresh.strip().tabs.empty());
    EXPECT_TRUE(run(fresh.closeLast()));
}

TEST_F(CanvasTabsControllerTests, OpeningWithTheCallersLoaderAnswersItsURLOrTheError) {
    bind(*tabs);
    const QUuid tutorial = canvas("Tutorial");
    using Result = std::expected<QUrl, CanvasDocumentError>;
    const auto reporting = [&]() -> QCoro::Task<Result> {
        tabs->canvasDidLoad(tutorial, true);
        co_return urlOf("Tutorial");
    };
    const auto silent = [&]() -> QCoro::Task<Result> { co_return urlOf("Tutorial"); };
    const auto failing = [&]() -> QCoro::Task<Result> {
        co_return std::unexpected(CanvasDocumentError::other("disk full"));
    };

    EXPECT_EQ(run(tabs->openCanvasOrThrow(urlOf("Tutorial"), false, silent)).error(),
              CanvasDocumentError::vault(VaultError::operationFailed("Cannot open the requested canvas.")));
    EXPECT_EQ(run(tabs->openCanvasOrThrow(urlOf("Tutorial"), false, failing)).error(),
              CanvasDocumentError::other("disk full"));
    EXPECT_TRUE(tabs->strip().tabs.empty());
    EXPECT_TRUE(loads.empty()); // never the installed loader

    testing::RecordingTabGuard guard;
    guard.answer = false;
    tabs->setTutorialNavigationGuard(&guard);
    EXPECT_TRUE(run(tabs->openCanvasOrThrow(urlOf("Tutorial"), false, reporting)).error().isCancellation());
    tabs->setTutorialNavigationGuard(nullptr);
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(run(tabs->openCanvasOrThrow(urlOf("Tutorial"), false, reporting, cancelled))
                    .error()
                    .isCancellation());
    EXPECT_TRUE(tabs->strip().tabs.empty());

    EXPECT_EQ(run(tabs->openCanvasOrThrow(urlOf("Tutorial"), false, reporting)), Result(urlOf("Tutorial")));
    EXPECT_EQ(selectedCanvas(), tutorial);
    EXPECT_EQ(stored(*tabs), tabs->strip());
}

TEST_F(CanvasTabsControllerTests, ARefusingGuardStopsOpensAndNewTabsBeforeAnythingIsMade) {
    openTabs({"A"});
    canvas("B");
    testing::RecordingTabGuard guard;
    guard.answer = false;
    tabs->setTutorialNavigationGuard(&guard);
    int created = 0;
    tabs->untitledCanvasCreator = [&]() -> QCoro::Task<std::optional<QUrl>> {
        ++created;
        co_return std::nullopt;
    };
    const CanvasTabStrip before = tabs->strip();
    EXPECT_FALSE(run(tabs->openCanvas(urlOf("B"), true)));
    run(tabs->newCanvasTab());
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(tabs->strip(), before);
    ASSERT_EQ(guard.asked.size(), 2u);
    EXPECT_EQ(guard.asked[0], urlOf("B"));
    EXPECT_EQ(guard.asked[1], std::nullopt);
    tabs->setTutorialNavigationGuard(nullptr);
}

TEST_F(CanvasTabsControllerTests, ANewCanvasTabOpensTheUntitledCanvasAndStartsItsRename) {
    openTabs({"A"});
    canvas("Untitled Canvas");
    const QUrl untitled = urlOf("Untitled Canvas");
    tabs->untitledCanvasCreator = [untitled]() -> QCoro::Task<std::optional<QUrl>> { co_return untitled; };
    testing::RecordingTabGuard guard;
    tabs->setTutorialNavigationGuard(&guard);
    run(tabs->newCanvasTab());
    ASSERT_EQ(tabs->strip().tabs.size(), 2u);
    EXPECT_EQ(tabs->renamingTabID(), tabs->strip().selectedTabID);
    EXPECT_EQ(tabs->renamingTabID(), tabAt(1));
    // Asked without a destination first, then about the new canvas.
    EXPECT_EQ(guard.asked, (std::vector<std::optional<QUrl>>{std::nullopt, urlOf("Untitled Canvas")}));
    tabs->setTutorialNavigationGuard(nullptr);

    // No canvas made: nothing opens and no rename starts.
    tabs->setRenamingTabID(std::nullopt);
    tabs->untitledCanvasCreator = []() -> QCoro::Task<std::optional<QUrl>> { co_return std::nullopt; };
    run(tabs->newCanvasTab());
    EXPECT_EQ(tabs->strip().tabs.size(), 2u);
    EXPECT_FALSE(tabs->renamingTabID());
}

} // namespace
} // namespace vorn
