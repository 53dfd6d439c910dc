#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"

#include "CanvasStateServicesTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace vorn;

InkStroke selectionStroke(const QString& id, Point from, Point to) {
    InkStroke s;
    s.id = id;
    s.width = 2;
    s.toolType = QStringLiteral("pen");
    for (int i = 0; i < 5; ++i)
        s.samples.push_back({from + (to - from) * (i / 4.0), 0.5f});
    return s;
}

// Three strokes of one ink mark (m1, m2, m3), an excerpt lifting "x1" and
// "m3", and a loose stroke.
struct SelectionCanvas {
    CanvasState state{vorn::testing::canvasStateServices()};
    Mark mark = Mark::strokes(QUuid::createUuid());
    Excerpt anchor;
    SelectionCanvas() {
        std::vector<InkStroke> strokes = {
            selectionStroke("m1", {0, 0}, {10, 0}),       selectionStroke("m2", {0, 10}, {10, 10}),
            selectionStroke("m3", {0, 20}, {10, 20}),     selectionStroke("x1", {100, 0}, {110, 0}),
            selectionStroke("loose", {200, 0}, {210, 0}), InkStroke{"empty", {}, {}, 2, "pen", 0}};
        state.metalRuntime().setInkSync(InkSyncContract::fromSnapshot(strokes));
        state.metalRuntime().reloadInk(false);
        state.content().setMarks({mark});
        state.content().setMarkMembership(
            {{"m1", mark.id}, {"m2", mark.id}, {"m3", mark.id}, {"gone", mark.id}});
        anchor.id = QUuid::createUuid();
        anchor.strokeIDs = {"x1", "m3"};
        anchor.bounds = Rect(100, 0, 10, 1);
        state.content().setAnnotationAnchors({anchor});
    }
    const ModifierGestureState& record() const { return state.selection().modifierGestureState(); }
};

TEST(InkSelectionHandlerTests, OneStrokeOfAMarkOrAnExcerptSelectsTheWholeItem) {
    SelectionCanvas c;
    InkSelectionHandler handler(c.state);
    const std::vector<Point> lasso = {{-1, -1}, {11, -1}, {11, 1}, {-1, 1}};
    handler.applySelection({"m1"}, {}, {}, lasso);
    // The mark's strokes, and through m3 the excerpt with its own stroke.
    EXPECT_EQ(c.record().selectedStrokeIDs, (QSet<QString>{"m1", "m2", "m3", "gone"}));
    EXPECT_EQ(c.record().selectedWritingIDs, (QSet<QUuid>{c.mark.id, c.anchor.id}));
    // The store keeps only the strokes it holds; "gone" has no box.
    EXPECT_EQ(c.state.metalRuntime().inkStore().selectedStrokeIDs(), (QSet<QString>{"m1", "m2", "m3"}));
    EXPECT_EQ(c.record().selectedStrokeBounds.size(), 3u);
    EXPECT_EQ(c.record().selectedLassoPathWorld, lasso);
    ASSERT_TRUE(c.record().selectedLassoPath);

    handler.applySelection({"x1"}, {}, {}, {});
    // Marks are completed from the given strokes only: m3 comes with the
    // excerpt, its mark does not.
    EXPECT_EQ(c.record().selectedStrokeIDs, (QSet<QString>{"x1", "m3"}));
    EXPECT_EQ(c.record().selectedWritingIDs, (QSet<QUuid>{c.anchor.id}));
    EXPECT_TRUE(c.record().selectedLassoPathWorld.empty());
    EXPECT_FALSE(c.record().selectedLassoPath);

    handler.applySelection({"empty"}, {}, {}, {});
    EXPECT_EQ(c.record().selectedStrokeBounds, std::vector<Rect>{Rect::null()});
}

TEST(InkSelectionHandlerTests, ApplyingSelectsNodesAndClearingKeepsThem) {
    SelectionCanvas c;
    const QUuid node = QUuid::createUuid();
    c.state.selection().setSelectedNodeID(node);
    InkSelectionHandler handler(c.state);
    QSignalSpy writes(&c.state.selection(), &CanvasSelection::modifierGestureStateChanged);
    handler.applySelection({"loose"}, {node}, {}, {{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(writes.count(), 5); // strokes, writing, bounds, outline, path
    EXPECT_EQ(c.state.selection().selectedNodeIDs(), QSet<QUuid>{node});
    EXPECT_FALSE(c.state.selection().selectedNodeID());
    handler.clearSelection();
    EXPECT_EQ(c.record(), ModifierGestureState{});
    EXPECT_TRUE(c.state.metalRuntime().inkStore().selectedStrokeIDs().isEmpty());
    EXPECT_EQ(c.state.selection().selectedNodeIDs(), QSet<QUuid>{node});
}

TEST(InkSelectionHandlerTests, MarqueeSelectsByDisplayedBoxesAndTooSmallClears) {
    SelectionCanvas c;
    InkSelectionHandler handler(c.state);
    // Touches only the excerpt's displayed box, none of its ink.
    handler.commitMarqueeSelection(Rect(105, 0.5, 20, 20));
    EXPECT_EQ(c.record().selectedWritingIDs, (QSet<QUuid>{c.anchor.id, c.mark.id}));
    EXPECT_TRUE(c.record().selectedStrokeIDs.contains("x1"));
    EXPECT_EQ(c.record().selectedLassoPathWorld.size(), 5u);
    EXPECT_EQ(c.record().selectedLassoPathWorld.front(), c.record().selectedLassoPathWorld.back());

    c.state.selection().setSelectedDiagramPrimitiveID(QUuid::createUuid());
    c.state.selection().setSelectedNodeIDs({QUuid::createUuid()});
    handler.commitMarqueeSelection(Rect(0, 0, 3, 50));
    EXPECT_EQ(c.record(), ModifierGestureState{});
    EXPECT_TRUE(c.state.selection().selectedNodeIDs().isEmpty());
    EXPECT_FALSE(c.state.selection().selectedDiagramPrimitiveID());
    handler.commitMarqueeSelection(Rect(0, 0, std::nan(""), 50));
    EXPECT_EQ(c.record(), ModifierGestureState{});
}

TEST(InkSelectionHandlerTests, TranslatingMovesTheBagButNotZero) {
    SelectionCanvas c;
    InkSelectionHandler handler(c.state);
    handler.applySelection({"loose"}, {}, {}, {{0, 0}, {4, 0}, {4, 4}});
    QSignalSpy writes(&c.state.selection(), &CanvasSelection::modifierGestureStateChanged);
    handler.translateSelection({0, 0});
    EXPECT_EQ(writes.count(), 0);
    handler.translateSelection({10, -5});
    EXPECT_EQ(c.record().selectedLassoPathWorld, (std::vector<Point>{{10, -5}, {14, -5}, {14, -1}}));
    EXPECT_EQ(c.record().selectedStrokeBounds, std::vector<Rect>{Rect(210, -5, 10, 0)});
}

} // namespace
