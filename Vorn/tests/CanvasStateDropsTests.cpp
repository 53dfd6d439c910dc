#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileDropIntent.h"
#include "Vorn/Vault/Services/Manager/NoteWriteTask.h"

#include <QtCore/qtestsupport_core.h>

namespace vorn {
namespace {

using testing::FakeNodeFactory;

// Accepts every file with its name as the reference, refuses names that
// begin with "bad", and warns of a reference a node already holds.
class FakeDropHandler final : public FileDropHandler {
public:
    FakeDropHandler() : FileDropHandler(VaultManager::shared()) {}
    FileDropIntent validateDrop(const VaultEntryTransferable& entry, const CanvasStateAccess& canvas,
                                Point worldPosition) const override {
        validated.push_back(entry.name);
        if (entry.name.startsWith("bad"))
            return FileDropIntent::rejected("Cannot drop " + entry.name);
        FileDropIntent::CreateNode node;
        node.filePath = entry.path;
        node.fileType = FileType::note;
        node.displayName = entry.name;
        node.relativePath = entry.name;
        node.worldPosition = worldPosition;
        for (const NoteNode& n : canvas.canvasNodes())
            if (n.ref == entry.name)
                node.warning = QString::fromLatin1(duplicateWarning);
        return FileDropIntent::createNode(node);
    }
    mutable std::vector<QString> validated;
};

VaultEntryTransferable fileEntry(const QString& name) {
    return VaultEntryTransferable{name, QUrl::fromLocalFile("/vault/" + name), false};
}
VaultEntryTransferable folderEntry(const QString& name) {
    return VaultEntryTransferable{name, QUrl::fromLocalFile("/vault/" + name), true};
}

class CanvasStateDropsTests : public ::testing::Test {
protected:
    void SetUp() override {
        state.canvasTabs().canvasDidLoad(QUuid::createUuid(), false);
        ASSERT_TRUE(state.hasOpenCanvas());
        state.setCurrentCanvasPath(canvas);
        state.fileNodeFactory = &factory;
        state.fileDropHandler = &handler;
        armGhost();
    }
    void TearDown() override {
        // Let a landing ghost finish its hold so no timer outlives the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.dropGhost().centerWorld(); }, 5000));
    }
    void armGhost() {
        state.dropGhost().update(Point{1, 1});
        state.dropGhost().setLandingID(QUuid::createUuid());
    }
    // clear() forgets the landing at once; scheduleLandingClear() keeps it for its hold.
    bool ghostLanded() const { return state.dropGhost().landingID().has_value(); }
    bool ghostCleared() const { return !state.dropGhost().landingID() && !state.dropGhost().centerWorld(); }
    void drop(std::optional<CanvasDropPayload> payload, std::optional<QUrl> location) {
        QCoro::waitFor(state.handleCanvasDrop(std::move(payload), std::move(location), point, analytics));
    }
    void dropFiles(std::vector<VaultEntryTransferable> entries) {
        drop(CanvasDropPayload::vaultEntries(std::move(entries)), canvas);
    }

    const QUrl canvas = QUrl::fromLocalFile("/vault/Canvases/A.json");
    const Point point{300, 400};
    CanvasState state{vorn::testing::canvasStateServices()};
    FakeNodeFactory factory;
    FakeDropHandler handler;
    testing::RecordingAnalytics analytics;
    testing::ShownToasts toasts{state};
};

TEST_F(CanvasStateDropsTests, ThreeFilesBecomeThreeNodesAtTheDropPoint) {
    dropFiles({fileEntry("a.md"), fileEntry("b.png"), fileEntry("c.md")});
    ASSERT_EQ(state.content().nodes().size(), 3u);
    EXPECT_EQ(state.content().nodes()[0].ref, "a.md");
    EXPECT_EQ(state.content().nodes()[2].ref, "c.md");
    ASSERT_EQ(factory.requests.size(), 3u);
    for (const auto& [path, at] : factory.requests)
        EXPECT_EQ(at, point) << path.toStdString();
    ASSERT_EQ(analytics.events.size(), 3u);
    EXPECT_EQ(analytics.events[0].first, "canvas_node_created");
    EXPECT_EQ(analytics.events[0].second.value("creation_source").toString(), "file_drop");
    EXPECT_EQ(analytics.events[0].second.value("file_type").toString(), "note");
    EXPECT_TRUE(ghostLanded());
    EXPECT_TRUE(toasts.toasts.empty());
}

TEST_F(CanvasStateDropsTests, FoldersAreIgnoredUnlessNothingElseWasDropped) {
    dropFiles({folderEntry("one"), fileEntry("a.md"), folderEntry("two")});
    EXPECT_EQ(state.content().nodes().size(), 1u);
    EXPECT_TRUE(toasts.toasts.empty());
    EXPECT_EQ(handler.validated, std::vector<QString>{"a.md"});

    armGhost();
    dropFiles({folderEntry("one"), folderEntry("two")});
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, "Folders can't be dropped");
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::warning);
    EXPECT_DOUBLE_EQ(toasts.toasts[0].duration, 2.0);
    EXPECT_TRUE(ghostCleared());
}

TEST_F(CanvasStateDropsTests, TheSameFileTwiceMakesOneNodeAndAWarning) {
    dropFiles({fileEntry("a.md"), fileEntry("a.md")});
    EXPECT_EQ(state.content().nodes().size(), 1u);
    EXPECT_EQ(state.requests().dropWarning(), "Already on canvas");
    EXPECT_EQ(analytics.events.size(), 1u);
    EXPECT_TRUE(ghostLanded());
}

TEST_F(CanvasStateDropsTests, RejectedFilesShowTheirReasonAndTheRestGoesOn) {
    dropFiles({fileEntry("bad.md"), fileEntry("b.md")});
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, "Cannot drop bad.md");
    EXPECT_EQ(state.content().nodes().size(), 1u);
}

TEST_F(CanvasStateDropsTests, AFailedCreationStopsTheDrop) {
    factory.onRequest = [&](const QString& path) {
        if (path == "b.md")
            state.setCurrentCanvasPath(QUrl::fromLocalFile("/vault/Canvases/B.json"));
    };
    dropFiles({fileEntry("a.md"), fileEntry("b.md"), fileEntry("c.md")});
    ASSERT_EQ(state.content().nodes().size(), 1u);
    EXPECT_EQ(state.content().nodes()[0].ref, "a.md");
    EXPECT_EQ(handler.validated, (std::vector<QString>{"a.md", "b.md"}));
    EXPECT_EQ(analytics.events.size(), 1u);
    EXPECT_TRUE(ghostLanded());

    // Nothing created before the failure: the ghost just clears.
    factory.onRequest = [&](const QString&) {
        state.setCurrentCanvasPath(QUrl::fromLocalFile("/vault/Canvases/C.json"));
    };
    state.setCurrentCanvasPath(canvas);
    armGhost();
    dropFiles({fileEntry("d.md")});
    EXPECT_TRUE(ghostCleared());
}

TEST_F(CanvasStateDropsTests, DropsForAnotherCanvasOrDuringInstallationDoNothing) {
    struct Row {
        const char* what;
        std::function<void()> setUp;
        std::optional<QUrl> location;
        bool withPayload;
    };
    const std::vector<Row> rows{
        {"other canvas", [] {}, QUrl::fromLocalFile("/vault/Canvases/B.json"), true},
        {"standardised path differs", [] {}, QUrl::fromLocalFile("/vault/Canvases/./A.json"), true},
        {"no payload", [] {}, canvas, false},
        {"installing", [&] { state.setIsInstallingLoadedCanvas(true); }, canvas, true},
        {"closed", [&] { state.setIsCanvasClosed(true); }, canvas, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        state.setIsInstallingLoadedCanvas(false);
        state.setIsCanvasClosed(false);
        row.setUp();
        armGhost();
        drop(row.withPayload ? std::optional(CanvasDropPayload::vaultEntries({fileEntry("a.md")}))
                             : std::nullopt,
             row.location);
        EXPECT_TRUE(state.content().nodes().empty());
        EXPECT_TRUE(ghostCleared());
    }
    EXPECT_TRUE(handler.validated.empty());
}

TEST_F(CanvasStateDropsTests, AnExcerptSelectionBecomesAnExcerpt) {
    NoteExcerptSelection selection;
    selection.noteID = QUuid::createUuid();
    std::vector<Point> asked;
    state.onShowExcerpt = [&](NoteExcerptSelection, Point at) -> QCoro::Task<std::optional<Excerpt>> {
        asked.push_back(at);
        Excerpt e;
        e.id = QUuid::createUuid();
        co_return e;
    };
    drop(CanvasDropPayload::excerpt(selection), canvas);
    EXPECT_EQ(asked, std::vector<Point>{point});
    EXPECT_TRUE(ghostLanded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.dropGhost().centerWorld(); }, 5000));

    state.onShowExcerpt = [](NoteExcerptSelection, Point) -> QCoro::Task<std::optional<Excerpt>> {
        co_return std::nullopt;
    };
    armGhost();
    drop(CanvasDropPayload::excerpt(selection), canvas);
    EXPECT_TRUE(ghostCleared());
}

TEST(CanvasStatePendingNoteWritesTests, WaitsForRunningAndNewlyStartedWrites) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const QUuid noteA = QUuid::createUuid();
    const QUuid noteB = QUuid::createUuid();

    // Nothing running: returns at once.
    EXPECT_TRUE(QCoro::waitFor(state.noteWrites().awaitPendingNoteWrites(noteA)));

    auto first = std::make_shared<NoteWriteTask>();
    state.noteWrites().noteWriteTasks[noteA] = first;
    state.noteWrites().noteWriteRevision = 1;
    bool done = false;
    // A named closure: the coroutine reads its captures through it.
    const auto body = [&]() -> QCoro::Task<void> {
        const auto result = co_await state.noteWrites().awaitPendingNoteWrites(std::nullopt);
        EXPECT_TRUE(result);
        done = true;
    };
    auto waiting = body();
    EXPECT_FALSE(done);
    // A second write starts while the first runs; it is waited for too.
    auto second = std::make_shared<NoteWriteTask>();
    state.noteWrites().noteWriteTasks[noteB] = second;
    state.noteWrites().noteWriteRevision = 2;
    first->finish({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    second->finish({});
    QCoro::waitFor(std::move(waiting));
    EXPECT_TRUE(done);
}

TEST(CanvasStatePendingNoteWritesTests, TheFirstFailureIsReturnedAtOnce) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const QUuid noteA = QUuid::createUuid();
    auto failed = std::make_shared<NoteWriteTask>();
    failed->finish(std::unexpected(VaultError::operationFailed("disk full")));
    state.noteWrites().noteWriteTasks[noteA] = failed;
    auto never = std::make_shared<NoteWriteTask>(); // never finishes; must not be awaited
    state.noteWrites().noteWriteTasks[QUuid::createUuid()] = never;
    const auto result = QCoro::waitFor(state.noteWrites().awaitPendingNoteWrites(noteA));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VaultError::operationFailed("disk full"));
}

TEST(ToastManagerTests, ATaskDismissesTheToastAfterItsDuration) {
    ToastManager manager;
    ToastData toast;
    toast.message = "Saved";
    toast.style = ToastStyle::success;
    toast.duration = 0.01;
    manager.show(toast);
    ASSERT_TRUE(manager.currentToast());
    EXPECT_TRUE(manager.hasPendingDismissal());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.currentToast(); }, 5000));

    // A new toast cancels the pending dismissal of the last one.
    toast.duration = 60;
    manager.show(toast);
    ToastData next = toast;
    next.id = QUuid::createUuid();
    next.duration = 0.01;
    manager.show(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.currentToast(); }, 5000));
}

} // namespace
} // namespace vorn
