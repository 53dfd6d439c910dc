#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/sync/CanvasNoteCloudSyncService.h"
#include "VornCore/JSON/JSONCoder.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::FakeNavigationGuard;
using testing::LogLines;
using testing::makeNode;

class RecordingTransition : public CanvasSnapshotTransition {
public:
    void begin(const LoadedCanvasSnapshot& snapshot) override { begun.push_back(snapshot.name); }
    void end(bool animated) override { ended.push_back(animated); }
    std::vector<QString> begun;
    std::vector<bool> ended;
};

class RecordingNoteFetch : public CanvasNoteCloudSyncService {
public:
    QCoro::Task<> fetchNoteSnapshots(QUrl url, std::vector<NoteNode> nodes, VaultManager&,
                                     QPointer<CanvasState>) override {
        fetched.push_back({url, nodes.size()});
        co_return;
    }
    std::vector<std::pair<QUrl, std::size_t>> fetched;
};

class CanvasStateManagerOpeningTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        csm->setSnapshotTransition(&transition);
        csm->setNoteCloudSync(&fetch);
        state->canvasTabs().setTutorialNavigationGuard(&guard);
    }
    void TearDown() override { state->canvasTabs().setTutorialNavigationGuard(nullptr); }
    std::expected<void, CanvasDocumentError> switchTo(const QUrl& url, bool withTransition = false) {
        return QCoro::waitFor(csm->switchCanvas(url, *state, withTransition));
    }
    std::expected<void, CanvasDocumentError> openInitial(bool withTransition = false) {
        return QCoro::waitFor(csm->openInitialCanvas(*state, withTransition));
    }
    QString shownName() const {
        return state->currentCanvasPath()
                   ? QFileInfo(state->currentCanvasPath()->toLocalFile()).completeBaseName()
                   : QString();
    }
    FakeNavigationGuard guard;
    RecordingTransition transition;
    RecordingNoteFetch fetch;
};

TEST_F(CanvasStateManagerOpeningTests, SwitchingInstallsTheCanvasRecordsItAndFetchesItsNotes) {
    const QUrl url = writeCanvas("Ideas", {makeNode("One"), makeNode("Two")});
    state->editSession().setIsMarkdownEditorOpen(true);
    state->requests().setPendingRevealNodeID(QUuid::createUuid());
    ASSERT_TRUE(switchTo(url));
    EXPECT_EQ(state->currentCanvasPath(), url);
    EXPECT_EQ(state->content().nodes().size(), 2u);
    EXPECT_EQ(csm->currentCanvasName(), "Ideas");
    EXPECT_FALSE(state->editSession().isMarkdownEditorOpen());
    EXPECT_FALSE(state->requests().pendingRevealNodeID());
    EXPECT_FALSE(state->isCanvasClosed());
    EXPECT_EQ(state->vaultRoot, manager->vaultPath());
    EXPECT_EQ(csm->lastOpenedCanvasURL({url}), url);
    EXPECT_EQ(state->canvasTabs().strip().tabs.size(), 1u);
    EXPECT_EQ(state->canvasTabs().selectedCanvasURL(), url);
    ASSERT_EQ(fetch.fetched.size(), 1u);
    EXPECT_EQ(fetch.fetched[0].second, 2u);
    EXPECT_TRUE(transition.begun.empty());
    EXPECT_EQ(guard.asked.back(), url);
}

TEST_F(CanvasStateManagerOpeningTests, WithTheTransitionTheSnapshotIsLeftPendingAndNothingIsFetched) {
    const QUrl url = writeCanvas("Later", {makeNode("One")});
    ASSERT_TRUE(switchTo(url, true));
    EXPECT_TRUE(state->isInstallingLoadedCanvas());
    ASSERT_TRUE(state->pendingLoadedCanvasSnapshot());
    EXPECT_EQ(state->pendingLoadedCanvasSnapshot()->name, "Later");
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_EQ(transition.begun, (std::vector<QString>{"Later"}));
    EXPECT_TRUE(fetch.fetched.empty());
}

TEST_F(CanvasStateManagerOpeningTests, TheTutorialGuardCanKeepTheUserOnItsCanvas) {
    const QUrl tutorial = writeCanvas("Tutorial", {makeNode("Step")});
    ASSERT_TRUE(switchTo(tutorial));
    const QUrl other = writeCanvas("Other");
    state->emitCRDTOperation(CanvasCRDTOperation::nodeDelete(QUuid::createUuid()));
    coordinator.calls.clear();
    guard.answer = false;
    const auto refused = switchTo(other);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isCancellation());
    EXPECT_EQ(state->currentCanvasPath(), tutorial);
    EXPECT_TRUE(coordinator.calls.empty()); // not flushed
    EXPECT_EQ(state->operations().pendingCRDTOperations().size(), 1u);
    EXPECT_FALSE(QCoro::waitFor(csm->closeCanvas(*state)));
    EXPECT_FALSE(state->isCanvasClosed());
}

TEST_F(CanvasStateManagerOpeningTests, ACanvasThatFailsToDecodeLeavesThePreviousOne) {
    const QUrl good = writeCanvas("Good", {makeNode("Kept")});
    ASSERT_TRUE(switchTo(good));
    const QUrl bad = storageURL("Bad.json");
    testing::writeFile(bad.toLocalFile(), "[broken");
    EXPECT_FALSE(switchTo(bad));
    EXPECT_EQ(state->currentCanvasPath(), good);
    ASSERT_EQ(state->content().nodes().size(), 1u);
    EXPECT_EQ(state->content().nodes()[0].title, "Kept");
}

TEST_F(CanvasStateManagerOpeningTests, TheInitialCanvasIsTheSelectedTabThenTheLastOpenedThenTheFirst) {
    const QUrl first = writeCanvas("1 First");
    const QUrl second = writeCanvas("2 Second");
    const QUrl third = writeCanvas("3 Third");
    csm->recordLastOpenedCanvas(third);

    // No tab, a remembered canvas: the third.
    ASSERT_TRUE(openInitial());
    EXPECT_EQ(state->currentCanvasPath(), third);

    // A selected tab wins: the second.
    ASSERT_TRUE(switchTo(second));
    csm->recordLastOpenedCanvas(third);
    ASSERT_TRUE(openInitial());
    EXPECT_EQ(state->currentCanvasPath(), second);

    // Neither: the first listed file.
    auto fresh = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    defaults.clear();
    AppSupportRoot::defaults().remove(fresh->canvasTabs().storageKey(manager->sidecar()->record.id));
    ASSERT_TRUE(QCoro::waitFor(csm->openInitialCanvas(*fresh, false)));
    auto listed = QCoro::waitFor(manager->listCanvasFiles());
    ASSERT_TRUE(listed);
    EXPECT_EQ(fresh->currentCanvasPath(), listed->front());
    (void)first;
}

TEST_F(CanvasStateManagerOpeningTests, AVaultWithoutCanvasesGetsAnEmptyOneNamedAfterTheManager) {
    LogLines log;
    ASSERT_TRUE(openInitial());
    const QUrl expected = storageURL("My Canvas.json");
    EXPECT_TRUE(QFileInfo::exists(expected.toLocalFile()));
    EXPECT_EQ(csm->saveCount(), 1);
    EXPECT_TRUE(log.contains("📝 CanvasStateManager: Created new empty canvas 'My Canvas'"));
    EXPECT_EQ(state->currentCanvasPath(), expected);
    EXPECT_EQ(csm->lastOpenedCanvasURL({expected}), expected);
    EXPECT_TRUE(state->content().nodes().empty());
}

TEST_F(CanvasStateManagerOpeningTests, AnEmptyStoredStripOpensNoCanvas) {
    const QUrl url = writeCanvas("Only");
    ASSERT_TRUE(switchTo(url));
    // The user closed the last tab: the stored strip is empty.
    CanvasTabStrip strip = state->canvasTabs().strip();
    strip.close(strip.tabs.front().id);
    auto bytes = JSONEncoder({}, JSONDateStrategy::iso8601).encode(strip);
    AppSupportRoot::defaults().setValue(state->canvasTabs().storageKey(manager->sidecar()->record.id),
                                        QByteArray::fromStdString(*bytes));
    // A window that binds the Vault afresh reads the stored strip.
    auto fresh = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    ASSERT_TRUE(QCoro::waitFor(csm->openInitialCanvas(*fresh, false)));
    EXPECT_TRUE(fresh->isCanvasClosed());
    EXPECT_FALSE(fresh->currentCanvasPath());
    EXPECT_TRUE(fresh->content().nodes().empty());
    EXPECT_EQ(csm->currentCanvasName(), "");
}

TEST_F(CanvasStateManagerOpeningTests, AnUninitialisedVaultIsAnError) {
    manager->reset();
    const auto result = openInitial();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CanvasDocumentError::vault(VaultError::vaultNotInitialized()));
}

TEST_F(CanvasStateManagerOpeningTests, ResetEmptiesTheStateButKeepsQueuedOperations) {
    const QUrl url = writeCanvas("Full", {makeNode("A"), makeNode("B")});
    ASSERT_TRUE(switchTo(url));
    state->selection().setSelectedNodeID(state->content().nodes()[0].id);
    state->requests().setPendingScrollTargetAnimated(false);
    state->editSession().setIsMarkdownEditorOpen(true);
    state->viewport().beginZoomGesture();
    state->viewport().setZoomScale(3);
    state->metalRuntime().beginZoomGesture();
    state->emitCRDTOperation(CanvasCRDTOperation::nodeDelete(QUuid::createUuid()));
    state->vornUndoManager().push(
        VornUndoAction{"Something", std::nullopt, [] { return true; }, [] {}, [] {}});
    const auto queued = state->operations().pendingCRDTOperations();

    csm->resetCanvasState(*state, std::nullopt);
    EXPECT_FALSE(state->currentCanvasPath());
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_TRUE(state->content().nodeMap().empty());
    EXPECT_TRUE(state->content().links().empty());
    EXPECT_FALSE(state->selection().selectedNodeID());
    EXPECT_TRUE(state->requests().pendingScrollTargetAnimated());
    EXPECT_FALSE(state->editSession().isMarkdownEditorOpen());
    EXPECT_FALSE(state->vornUndoManager().canUndo());
    EXPECT_EQ(state->viewport().zoomScale(), 1);
    EXPECT_FALSE(state->metalRuntime().isZoomGestureActive());
    EXPECT_EQ(state->operations().pendingCRDTOperations().size(), queued.size());
    EXPECT_EQ(transition.ended, (std::vector<bool>{false}));

    const QUrl next = storageURL("Next.json");
    csm->resetCanvasState(*state, next);
    EXPECT_EQ(state->currentCanvasPath(), next);
}

} // namespace
} // namespace vorn
