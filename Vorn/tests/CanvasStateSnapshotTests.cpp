// Installing loaded canvas snapshots and the viewport and appear-animation
// hand-shakes around it.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <QTimer>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vorn {
namespace {

using testing::core::makeCornerNode;
using testing::core::PrintedLines;
using testing::core::RecordedCanvasState;

LoadedCanvasSnapshot makeSnapshot(const QString& path, std::vector<NoteNode> nodes = {}) {
    LoadedCanvasSnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    snapshot.path = QUrl::fromLocalFile(path);
    snapshot.name = QStringLiteral("Canvas");
    snapshot.nodes = std::move(nodes);
    return snapshot;
}

TEST(CanvasStateSnapshotTests, InstallReplacesContentInkPathAndHistory) {
    RecordedCanvasState recorded;
    CanvasState& state = recorded.state;
    state.addNodeWithUndo(makeCornerNode("Old"), "Create Node", false);
    ASSERT_TRUE(state.vornUndoManager().canUndo());

    const NoteNode a = makeCornerNode("A");
    LoadedCanvasSnapshot snapshot = makeSnapshot("/tmp/vault/Canvases/one.json", {a});
    InkStroke stroke;
    stroke.id = QStringLiteral("s1");
    snapshot.inkSync = InkSyncContract::fromSnapshot({stroke});
    int inkChanges = 0;
    QObject::connect(&state.metalRuntime(), &CanvasMetalRuntime::inkDidChange, [&] { ++inkChanges; });
    state.setPendingLoadedCanvasSnapshot(snapshot);

    state.installLoadedCanvasSnapshot(snapshot, true);

    EXPECT_EQ(testing::core::nodeIDs(state), std::vector<QUuid>{a.id});
    EXPECT_EQ(state.content().nodeMap().size(), 1u);
    EXPECT_EQ(state.currentCanvasPath(), snapshot.path);
    EXPECT_FALSE(state.vornUndoManager().canUndo());
    ASSERT_EQ(state.metalRuntime().inkStore().strokes().size(), 1u);
    EXPECT_EQ(inkChanges, 1);
    EXPECT_FALSE(state.pendingLoadedCanvasSnapshot());
    EXPECT_EQ(recorded.excerpts.refreshAllCount, 1);
    // The installation records nothing of its own.
    const auto before = state.operations().pendingCRDTOperations().size();
    state.installLoadedCanvasSnapshot(snapshot, false);
    EXPECT_EQ(state.operations().pendingCRDTOperations().size(), before);
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST(CanvasStateSnapshotTests, UnflushedOperationsOfAnotherCanvasAreReportedAndKept) {
    struct Row {
        const char* current;
        const char* next;
        bool warns;
    };
    const Row rows[] = {
        {"/v/Canvases/old.json", "/v/Canvases/new.json", true},
        {"/v/Canvases/same.json", "/v/Canvases/../Canvases/same.json", false},
        {nullptr, "/v/Canvases/new.json", false},
    };
    for (const Row& row : rows) {
        CanvasState state{vorn::testing::canvasStateServices()};
        if (row.current)
            state.setCurrentCanvasPath(QUrl::fromLocalFile(row.current));
        for (int i = 0; i < 3; ++i)
            state.emitCRDTOperation(CanvasCRDTOperation::nodeDelete(QUuid::createUuid()));
        PrintedLines lines;
        state.installLoadedCanvasSnapshot(makeSnapshot(row.next), false);
        const std::string name = QFileInfo(QString::fromLatin1(row.next)).fileName().toStdString();
        EXPECT_TRUE(lines.contains("📦 installLoadedCanvasSnapshot: pendingCRDT=3 → " + name)) << row.next;
        const std::string warning = "⚠️ CanvasState: installing canvas " + name +
                                    " over 3 un-flushed CRDT op(s) from old.json — a switch funnel skipped "
                                    "flushPendingCRDTBeforeSwitch";
        EXPECT_EQ(lines.contains(warning), row.warns) << row.next;
        EXPECT_EQ(state.operations().pendingCRDTOperations().size(), 3u);
    }
}

TEST(CanvasStateSnapshotTests, SnapshotNodesSkipTheirAppearAnimationOnce) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode a = makeCornerNode("A");
    state.installLoadedCanvasSnapshot(makeSnapshot("/v/c.json", {a}), false);
    EXPECT_TRUE(state.content().consumeSuppressedAppearAnimation(a.id));
    EXPECT_FALSE(state.content().consumeSuppressedAppearAnimation(a.id));
    EXPECT_FALSE(state.content().consumeSuppressedAppearAnimation(QUuid::createUuid()));
}

TEST(CanvasStateSnapshotTests, ViewportRequestsFollowTheSnapshot) {
    const CanvasViewportSnapshot stored(2.0, Point{10, 10}, std::nullopt, std::nullopt);
    {
        // applyViewport false keeps all three requests.
        CanvasState state{vorn::testing::canvasStateServices()};
        state.requests().setPendingScrollTarget(Point{1, 2});
        state.requests().setPendingScrollTargetAnimated(false);
        auto snapshot = makeSnapshot("/v/c.json");
        snapshot.viewport = stored;
        state.installLoadedCanvasSnapshot(snapshot, false);
        EXPECT_EQ(state.requests().pendingScrollTarget(), (Point{1, 2}));
        EXPECT_FALSE(state.requests().pendingScrollTargetAnimated());
        EXPECT_FALSE(state.requests().pendingViewportRestore());
    }
    {
        // Neither viewport nor fallback: nothing changes even when applied.
        CanvasState state{vorn::testing::canvasStateServices()};
        state.requests().setPendingScrollTarget(Point{1, 2});
        state.installLoadedCanvasSnapshot(makeSnapshot("/v/c.json"), true);
        EXPECT_EQ(state.requests().pendingScrollTarget(), (Point{1, 2}));
        EXPECT_TRUE(state.requests().pendingScrollTargetAnimated());
        EXPECT_FALSE(state.requests().pendingViewportRestore());
    }
    {
        CanvasState state{vorn::testing::canvasStateServices()};
        auto snapshot = makeSnapshot("/v/c.json");
        snapshot.fallbackScrollTarget = Point{5, 6};
        state.applyLoadedViewport(snapshot);
        EXPECT_EQ(state.requests().pendingScrollTarget(), (Point{5, 6}));
        EXPECT_FALSE(state.requests().pendingScrollTargetAnimated());
        snapshot.viewport = stored;
        state.applyLoadedViewport(snapshot);
        EXPECT_FALSE(state.requests().pendingScrollTarget());
        EXPECT_TRUE(state.requests().pendingScrollTargetAnimated());
        EXPECT_EQ(state.requests().pendingViewportRestore(), stored);
    }
}

TEST(CanvasStateSnapshotTests, PendingSnapshotIsAOnePlaceMailbox) {
    CanvasState state{vorn::testing::canvasStateServices()};
    EXPECT_FALSE(state.installPendingLoadedCanvasSnapshot());
    EXPECT_FALSE(state.currentCanvasPath());

    const auto older = makeSnapshot("/v/older.json");
    const auto newer = makeSnapshot("/v/newer.json");
    state.setPendingLoadedCanvasSnapshot(older);
    state.setPendingLoadedCanvasSnapshot(newer);
    EXPECT_FALSE(state.isPendingLoadedCanvasSnapshot(older));
    EXPECT_TRUE(state.isPendingLoadedCanvasSnapshot(newer));
    const auto installed = state.installPendingLoadedCanvasSnapshot();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->id, newer.id);
    EXPECT_EQ(state.currentCanvasPath(), newer.path);
    EXPECT_FALSE(state.isPendingLoadedCanvasSnapshot(newer));
    EXPECT_FALSE(state.installPendingLoadedCanvasSnapshot());
}

TEST(CanvasStateSnapshotTests, ViewportRestoreIsClampedOrDropped) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        CanvasViewportSnapshot snapshot;
        std::optional<double> zoom;
    };
    const Row rows[] = {
        {CanvasViewportSnapshot(12, Point{0, 0}, std::nullopt, std::nullopt), 5},
        {CanvasViewportSnapshot(0.1, Point{0, 0}, std::nullopt, std::nullopt), 0.4},
        {CanvasViewportSnapshot(2, std::nullopt, 10.0, 20.0), 2},
        {CanvasViewportSnapshot(inf, Point{0, 0}, std::nullopt, std::nullopt), std::nullopt},
        {CanvasViewportSnapshot(nan, std::nullopt, 1.0, 1.0), std::nullopt},
        {CanvasViewportSnapshot(1, std::nullopt, 1.0, std::nullopt), std::nullopt},
    };
    for (const Row& row : rows) {
        CanvasState state{vorn::testing::canvasStateServices()};
        state.viewport().setCanvasViewportSize(Size{800, 600});
        state.requests().setPendingViewportRestore(row.snapshot);
        const auto restore = state.takePendingViewportRestore();
        EXPECT_FALSE(state.requests().pendingViewportRestore()) << row.snapshot;
        ASSERT_EQ(restore.has_value(), row.zoom.has_value()) << row.snapshot;
        if (restore) {
            EXPECT_DOUBLE_EQ(restore->zoomScale, *row.zoom);
            EXPECT_EQ(restore->panOffset, row.snapshot.panOffset(Size{800, 600}));
        }
    }
    CanvasState state{vorn::testing::canvasStateServices()};
    EXPECT_FALSE(state.takePendingViewportRestore());
}

TEST(CanvasStateSnapshotTests, WaitingForAnInstallReturnsWhenTheLoadIsOver) {
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::run(state.waitForLoadedCanvasInstall()); // no load: at once

    state.setIsInstallingLoadedCanvas(true);
    bool done = false;
    auto wait = [&]() -> QCoro::Task<void> {
        co_await state.waitForLoadedCanvasInstall();
        done = true;
    };
    auto task = wait();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    state.setIsInstallingLoadedCanvas(true); // still loading: keeps waiting
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    QTimer::singleShot(0, &state, [&] { state.setIsInstallingLoadedCanvas(false); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    testing::run(std::move(task));
}

TEST(CanvasStateSnapshotTests, InstallKeepsTheWritingItemStillBeingEdited) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const Mark mark = Mark::typedText(QStringLiteral("m"), Point{0, 0});
    auto snapshot = makeSnapshot("/v/c.json");
    snapshot.marks.marks = {mark};
    state.setCurrentCanvasPath(snapshot.path);
    state.content().setMarks({mark});
    state.editSession().setEditingMarkID(mark.id);
    state.selection().setSelectedExcerptID(QUuid::createUuid());
    state.selection().setSelectedDiagramPrimitiveID(QUuid::createUuid());
    state.requests().setIsDiagramPrimitiveContextMenuOpen(true);
    state.installLoadedCanvasSnapshot(snapshot, false);
    EXPECT_EQ(state.editSession().editingMarkID(), mark.id); // same canvas: the edit stays
    EXPECT_EQ(state.selection().selectedMarkID(), mark.id);
    EXPECT_FALSE(state.selection().selectedExcerptID());
    EXPECT_FALSE(state.selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state.requests().isDiagramPrimitiveContextMenuOpen());

    // Another canvas ends the edit.
    state.installLoadedCanvasSnapshot(makeSnapshot("/v/other.json"), false);
    EXPECT_FALSE(state.editSession().editingMarkID());
    EXPECT_FALSE(state.selection().selectedMarkID());
}

} // namespace
} // namespace vorn
