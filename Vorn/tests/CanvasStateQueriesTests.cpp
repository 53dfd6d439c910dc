#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

namespace vorn {
namespace {

using testing::makeExcerpt;
using testing::makeNode;
using testing::placeNodes;
using testing::recordedKinds;
using Kind = CanvasCRDTOperation::Kind;

TEST(CanvasStateQueriesTests, NodeAtPointTakesTheFirstNodeWithHalfOpenBounds) {
    CanvasState state{vorn::testing::canvasStateServices()};
    EXPECT_FALSE(state.content().nodeAtPoint({5, 5}));
    const NoteNode a = makeNode("A", Rect{{0, 0}, {100, 100}});
    const NoteNode b = makeNode("B", Rect{{50, 50}, {100, 100}});
    placeNodes(state, {a, b});
    struct Row {
        Point point;
        std::optional<QUuid> expected;
    };
    for (const Row& row :
         {Row{{0, 0}, a.id}, Row{{75, 75}, a.id}, Row{{100, 60}, b.id}, Row{{60, 100}, b.id},
          Row{{150, 120}, std::nullopt}, Row{{120, 150}, std::nullopt}, Row{{-1, 10}, std::nullopt}}) {
        const auto hit = state.content().nodeAtPoint(row.point);
        EXPECT_EQ(hit ? std::optional(hit->id) : std::nullopt, row.expected) << row.point;
    }
}

TEST(CanvasStateQueriesTests, UniqueTitlesAreNumberedCaseInsensitively) {
    struct Row {
        std::vector<QString> taken;
        QString base;
        QString expected;
    };
    const std::vector<Row> rows{
        {{}, "Idea", "Idea"},    {{"Idea"}, "Idea", "Idea-1"},        {{"Idea", "idea-1"}, "IDEA", "IDEA-2"},
        {{}, "   ", "untitled"}, {{"untitled"}, "   ", "untitled-1"}, {{}, "a/b", "a-b"},
        {{}, "a//b", "a--b"},
    };
    for (const Row& row : rows) {
        CanvasState state{vorn::testing::canvasStateServices()};
        std::vector<NoteNode> nodes;
        for (const QString& t : row.taken)
            nodes.push_back(makeNode(t, Rect{{0, 0}, {10, 10}}));
        placeNodes(state, nodes);
        EXPECT_EQ(state.content().uniqueNodeTitle(row.base), row.expected) << row.base.toStdString();
        // Not reserved: asking twice gives the same title.
        EXPECT_EQ(state.content().uniqueNodeTitle(row.base), row.expected);
    }
    CanvasState state{vorn::testing::canvasStateServices()};
    placeNodes(state, {makeNode("Idea", Rect{{0, 0}, {10, 10}})});
    EXPECT_TRUE(state.content().isNodeTitleInUse("IDEA"));
    EXPECT_FALSE(state.content().isNodeTitleInUse(" Idea")); // no trimming
}

TEST(CanvasStateQueriesTests, ExcerptOperationsChangeTheListAndAnnounce) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const Excerpt e = makeExcerpt();
    state.addExcerpt(e);
    state.addExcerpt(e);
    ASSERT_EQ(state.content().annotationAnchorList().size(), 2u);
    EXPECT_EQ(recordedKinds(state), (std::vector{Kind::excerptUpsert, Kind::excerptUpsert}));

    const Excerpt other = makeExcerpt("other");
    state.addExcerpt(other);
    state.operations().discardPendingCRDTOperations();
    state.removeExcerpt(e.id);
    ASSERT_EQ(state.content().annotationAnchorList().size(), 1u);
    EXPECT_EQ(state.content().annotationAnchorList()[0].id, other.id);
    EXPECT_EQ(recordedKinds(state), std::vector{Kind::excerptDelete});

    // A missing identifier: the list is assigned unchanged and the deletion still announced.
    testing::SignalCount changes(&state.content(), &CanvasContent::annotationAnchorsChanged);
    const QUuid missing = QUuid::createUuid();
    state.removeExcerpt(missing);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(state.operations().pendingCRDTOperations().back(), CanvasCRDTOperation::excerptDelete(missing));

    // update: in place; a missing one is a silent no-op.
    state.operations().discardPendingCRDTOperations();
    changes.clear();
    Excerpt unknown = makeExcerpt();
    state.updateExcerpt(unknown);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    state.addExcerpt(e);
    Excerpt edited = other;
    edited.ocrText = "edited";
    state.updateExcerpt(edited);
    EXPECT_EQ(state.content().annotationAnchorList()[0], edited);
    EXPECT_EQ(state.operations().pendingCRDTOperations().back(), CanvasCRDTOperation::excerptUpsert(edited));

    // Suppressed emission still changes the list.
    state.operations().discardPendingCRDTOperations();
    const CanvasOperationQueue::CRDTEmitSuppression suppressed(state.operations());
    state.removeExcerpt(e.id);
    EXPECT_EQ(state.content().annotationAnchorList().size(), 1u);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
}

TEST(CanvasStateQueriesTests, SnapWithoutContentRequestsAnimatedScrollToTheFallback) {
    testing::PrintedLines log;
    CanvasState state{vorn::testing::canvasStateServices()};
    state.requests().setPendingScrollTargetAnimated(false);
    std::optional<bool> flagWhenTargetChanged;
    QObject::connect(&state.requests(), &CanvasPresentationRequests::pendingScrollTargetChanged,
                     [&] { flagWhenTargetChanged = state.requests().pendingScrollTargetAnimated(); });
    state.snapToMainContentArea();
    EXPECT_EQ(state.requests().pendingScrollTarget(), (Point{25000, 25000}));
    EXPECT_EQ(flagWhenTargetChanged, true);
    EXPECT_TRUE(log.contains(
        "✅ CanvasState: Requested snap to main content area at world center (25000.0, 25000.0)"));

    placeNodes(state, {makeNode("A", Rect{{0, 0}, {100, 50}})});
    state.snapToMainContentArea();
    EXPECT_EQ(state.requests().pendingScrollTarget(), (Point{50, 25}));
}

TEST(CanvasStateQueriesTests, ZoomAboutTheCentreOfTheVisibleContent) {
    CanvasState state{vorn::testing::canvasStateServices()};
    state.viewport().setCanvasViewportSize(Size{1200, 800});
    CanvasWindowLayout layout;
    layout.vaultSidebarWidth = 300;
    layout.dockedEditorWidth = 400;
    layout.topBarHeight = 60;
    state.zoomToScale(2, layout);
    // Anchor (550, 430) stays put: pan = anchor - anchor * 2.
    EXPECT_DOUBLE_EQ(state.metalRuntime().zoomScale(), 2);
    EXPECT_EQ(state.metalRuntime().panOffset(), (Point{-550, -430}));

    // No visible width: the zoom is set directly and the pan kept.
    CanvasState covered{vorn::testing::canvasStateServices()};
    covered.viewport().setCanvasViewportSize(Size{1200, 800});
    covered.metalRuntime().setViewport(1, Point{10, 20});
    CanvasWindowLayout coveredLayout;
    coveredLayout.vaultSidebarWidth = 800;
    coveredLayout.dockedEditorWidth = 400;
    covered.zoomToScale(2, coveredLayout);
    EXPECT_DOUBLE_EQ(covered.metalRuntime().zoomScale(), 2);
    EXPECT_EQ(covered.metalRuntime().panOffset(), (Point{10, 20}));
    covered.zoomToScale(9, coveredLayout); // limited by the runtime
    EXPECT_DOUBLE_EQ(covered.metalRuntime().zoomScale(), 5);

    // Before the first layout the canvas size is zero.
    CanvasState fresh{vorn::testing::canvasStateServices()};
    fresh.zoomToScale(0.8695652173913044, CanvasWindowLayout{});
    EXPECT_DOUBLE_EQ(fresh.metalRuntime().zoomScale(), 0.8695652173913044);
}

} // namespace
} // namespace vorn
