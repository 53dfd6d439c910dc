#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "VornCore/Document/Link.h"

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::LogLines;
using testing::makeNode;
using testing::waitUntil;

class CanvasStateManagerAutoSaveTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        canvasURL = writeCanvas("Plan");
        state->setCurrentCanvasPath(canvasURL);
        csm->setupAutoSave(*state);
    }
    std::vector<NoteNode> storedNodes() {
        auto loaded = manager->loadCanvas(canvasURL, false);
        EXPECT_TRUE(loaded) << loaded.error();
        return loaded ? loaded->nodes : std::vector<NoteNode>{};
    }
    QUrl canvasURL;
};

TEST_F(CanvasStateManagerAutoSaveTests, TheFirstNodeSavesAtOnceAndLaterChangesAfterTheDebounce) {
    csm->setSaveDebounceInterval(1.0);
    state->content().setNodes({makeNode("First")});
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 1; }, 800)); // before the debounce
    EXPECT_EQ(storedNodes().size(), 1u);
    EXPECT_TRUE(csm->lastSaveTime());

    auto nodes = state->content().nodes();
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(makeNode("More " + QString::number(i)));
        state->content().setNodes(nodes);
    }
    EXPECT_TRUE(csm->hasPendingSave());
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 2; }));
    EXPECT_EQ(storedNodes().size(), 6u);
    testing::CanvasStateManagerFixture::drain();
    EXPECT_EQ(csm->saveCount(), 2);

    // Emptying the list goes through the debounced path too.
    state->content().setNodes({});
    EXPECT_TRUE(csm->hasPendingSave());
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 3; }));
    EXPECT_TRUE(storedNodes().empty());
}

TEST_F(CanvasStateManagerAutoSaveTests, LinkEditsWithinTheQuietPeriodSaveOnce) {
    const NoteNode a = makeNode("A");
    const NoteNode b = makeNode("B");
    state->content().setNodes({a, b});
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 1; }));
    Link link;
    link.id = QUuid::createUuid();
    link.sourceNodeID = a.id;
    link.targetNodeID = b.id;
    for (int i = 0; i < 4; ++i) {
        link.label = QString("label %1").arg(i);
        state->content().setLinks({link});
    }
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !csm->hasPendingSaves(); })); // no further save follows
    EXPECT_EQ(csm->saveCount(), 2);
    auto loaded = manager->loadCanvas(canvasURL, false);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->links.size(), 1u);
    EXPECT_EQ(loaded->links[0].label, QString("label 3"));
}

TEST_F(CanvasStateManagerAutoSaveTests, ValuesPresentAtSubscriptionStartNoSave) {
    // Everything is in place before the state is watched: nodes, links, zoom.
    auto other = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    const NoteNode x = makeNode("X");
    const NoteNode y = makeNode("Y");
    other->content().setNodes({x, y});
    Link link;
    link.id = QUuid::createUuid();
    link.sourceNodeID = x.id;
    link.targetNodeID = y.id;
    other->content().setLinks({link});
    other->viewport().setZoomScale(2);
    other->setCurrentCanvasPath(canvasURL);
    csm->setupAutoSave(*other);
    EXPECT_FALSE(csm->hasPendingSaves());
    testing::CanvasStateManagerFixture::drain();
    EXPECT_EQ(csm->saveCount(), 0);
    EXPECT_FALSE(csm->loadViewport(canvasURL));
    // Only the newly watched state saves; the old one is no longer watched.
    state->content().setNodes({makeNode("Ignored"), makeNode("Ignored 2")});
    EXPECT_FALSE(csm->hasPendingSaves());
    testing::CanvasStateManagerFixture::drain();
    EXPECT_EQ(csm->saveCount(), 0);
    other->content().setNodes({x, y, makeNode("Z")});
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 1; }));
    EXPECT_EQ(storedNodes().size(), 3u);
}

TEST_F(CanvasStateManagerAutoSaveTests, PanAndZoomStoreOnlyTheViewport) {
    const auto before = testing::readFile(canvasURL.toLocalFile());
    state->viewport().setCanvasViewportSize(Size{800, 600});
    state->viewport().setZoomScale(2);
    state->viewport().setPanOffset(Size{10, 20});
    ASSERT_TRUE(waitUntil([&] { return csm->loadViewport(canvasURL).has_value(); }));
    const auto viewport = csm->loadViewport(canvasURL);
    EXPECT_EQ(viewport->zoomScale, 2);
    EXPECT_EQ(*viewport->centerWorld, (Point{(400 - 10) / 2.0, (300 - 20) / 2.0}));
    EXPECT_EQ(csm->saveCount(), 0);
    EXPECT_EQ(testing::readFile(canvasURL.toLocalFile()), before);

    // Not while the canvas is closed or a snapshot is being installed.
    defaults.clear();
    state->setIsCanvasClosed(true);
    state->viewport().setZoomScale(3);
    ASSERT_TRUE(waitUntil([&] { return !csm->hasPendingSaves(); }));
    EXPECT_FALSE(csm->loadViewport(canvasURL));
    state->setIsCanvasClosed(false);
    state->setIsInstallingLoadedCanvas(true);
    state->viewport().setZoomScale(4);
    ASSERT_TRUE(waitUntil([&] { return !csm->hasPendingSaves(); }));
    EXPECT_FALSE(csm->loadViewport(canvasURL));
}

TEST_F(CanvasStateManagerAutoSaveTests, APortalIsSavedNormalisedAndTheLiveModelFollows) {
    NoteNode portal = makeNode("Portal");
    portal.subcanvasRef = "Canvases/Other.json";
    portal.ref = "stale.md";
    portal.markdownContent = "stale";
    portal.tags = {"t"};
    state->content().setNodes({portal});
    ASSERT_TRUE(waitUntil([&] { return csm->saveCount() == 1; }));
    ASSERT_EQ(state->content().nodes().size(), 1u);
    const NoteNode& live = state->content().nodes()[0];
    EXPECT_EQ(live.kind, CanvasNodeKind::portal);
    EXPECT_FALSE(live.ref);
    EXPECT_TRUE(live.markdownContent.isEmpty());
    EXPECT_TRUE(live.tags.isEmpty());
    const auto stored = storedNodes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, CanvasNodeKind::portal);
    EXPECT_FALSE(stored[0].ref);
}

TEST_F(CanvasStateManagerAutoSaveTests, AFailedWriteChangesNothingButTheFlag) {
    manager->setAtomicFileWriter([](const QString&, const QByteArray&) -> std::expected<void, FileError> {
        return std::unexpected(FileError{FileError::Operation::write, {}, QString("disk full")});
    });
    LogLines log;
    QCoro::waitFor(csm->autoSave(state.get()));
    EXPECT_FALSE(csm->isSaving());
    EXPECT_EQ(csm->saveCount(), 0);
    EXPECT_FALSE(csm->lastSaveTime());
    EXPECT_TRUE(log.contains("❌ CanvasStateManager: Auto-save failed - "));
}

TEST_F(CanvasStateManagerAutoSaveTests, WithoutAPathTheCanvasNameGivesTheFile) {
    state->setCurrentCanvasPath(std::nullopt);
    csm->setCurrentCanvasName("Named: one");
    QCoro::waitFor(csm->autoSave(state.get()));
    ASSERT_TRUE(state->currentCanvasPath());
    EXPECT_EQ(QFileInfo(state->currentCanvasPath()->toLocalFile()).fileName(), "Named- one.json");
    EXPECT_TRUE(QFileInfo::exists(state->currentCanvasPath()->toLocalFile()));
    EXPECT_EQ(csm->saveCount(), 1);
    EXPECT_EQ(state->vaultRoot, manager->vaultPath());
    // The save recorded the last opened canvas.
    EXPECT_EQ(csm->lastOpenedCanvasURL({*state->currentCanvasPath()}), state->currentCanvasPath());

    // Without canvas storage there is no file for the name.
    manager->reset();
    auto other = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    LogLines log;
    QCoro::waitFor(csm->autoSave(other.get()));
    EXPECT_TRUE(log.contains("⚠️ CanvasStateManager: No canvas path available, skipping save"));
    EXPECT_EQ(csm->saveCount(), 1);
}

TEST_F(CanvasStateManagerAutoSaveTests, ACanvasOutsideTheStorageSaysItCannotBeSaved) {
    // Formerly such edits were dropped without a word.
    const QUrl outside = QUrl::fromLocalFile(vaultFile("Loose.json"));
    testing::writeFile(outside.toLocalFile(), "{}");
    const QUrl sibling = QUrl::fromLocalFile(storageFile("").chopped(1) + "Extra/Plan.json");
    for (const QUrl& url : {outside, sibling}) {
        state->setCurrentCanvasPath(url);
        LogLines log;
        const auto before = testing::readFile(url.toLocalFile());
        QCoro::waitFor(csm->autoSave(state.get()));
        EXPECT_EQ(csm->saveCount(), 0);
        EXPECT_EQ(testing::readFile(url.toLocalFile()), before);
        EXPECT_TRUE(log.contains("⚠️ CanvasStateManager: Canvas is outside the canvas storage"));
    }
    ASSERT_TRUE(toasts.currentToast());
    EXPECT_EQ(toasts.currentToast()->style, ToastStyle::warning);
}

TEST_F(CanvasStateManagerAutoSaveTests, NothingIsSavedWhileInstallingOrClosed) {
    state->setIsInstallingLoadedCanvas(true);
    QCoro::waitFor(csm->autoSave(state.get()));
    state->setIsInstallingLoadedCanvas(false);
    state->setIsCanvasClosed(true);
    QCoro::waitFor(csm->autoSave(state.get()));
    state->metalRuntime().reloadInk(false); // ink changes start nothing while closed
    ASSERT_TRUE(waitUntil([&] { return !csm->hasPendingSaves(); }));
    testing::CanvasStateManagerFixture::drain();
    EXPECT_EQ(csm->saveCount(), 0);
}

} // namespace
} // namespace vorn
