#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Document/Excerpt.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

int countWillChange(NodeDragPresentationState& s, const std::function<void()>& run) {
    int n = 0;
    auto c = QObject::connect(&s, &NodeDragPresentationState::objectWillChange, [&] { ++n; });
    run();
    QObject::disconnect(c);
    return n;
}

NoteNode node() {
    NoteNode n = NoteNode::make(QUuid::createUuid(), "N", Rect(10, 20, 100, 50), Point{60, 45});
    return n;
}

} // namespace

TEST(NodeDragPresentationStateTests, DragAccumulatesWorldDeltas) {
    NodeDragPresentationState s;
    const NoteNode n = node();
    EXPECT_EQ(countWillChange(s, [&] { s.applyWorldDelta({3, 4}); }), 0);
    EXPECT_EQ(s.worldOffset(), (Point{0, 0}));

    const QUuid anchor = QUuid::createUuid();
    const QUuid mark = QUuid::createUuid();
    EXPECT_EQ(countWillChange(s, [&] { s.begin({n.id}, {anchor}, {{mark, Rect(1, 2, 3, 4)}}); }), 4);
    EXPECT_TRUE(s.isActive());
    EXPECT_TRUE(s.isAnyActive());
    EXPECT_EQ(s.capturedWritingBoundsWorld().value(mark), Rect(1, 2, 3, 4));
    // Active, but the offset is still zero.
    EXPECT_EQ(s.nodeForDisplay(n), n);
    EXPECT_FALSE(s.isTranslating(n.id));

    std::vector<Point> offsets;
    QObject::connect(&s, &NodeDragPresentationState::worldOffsetChanged,
                     [&](Point p) { offsets.push_back(p); });
    EXPECT_EQ(countWillChange(s,
                              [&] {
                                  s.applyWorldDelta({3, 4});
                                  s.applyWorldDelta({1, -2});
                              }),
              4);
    EXPECT_EQ(offsets, (std::vector<Point>{{3, 0}, {3, 4}, {4, 4}, {4, 2}}));
    EXPECT_EQ(s.worldOffset(), (Point{4, 2}));
    EXPECT_EQ(s.screenOffset(2), (Size{8, 4}));
    EXPECT_TRUE(s.isTranslating(n.id));
    EXPECT_FALSE(s.isTranslating(anchor)); // anchors are not nodes

    Excerpt e = Excerpt::make(anchor, {}, Rect(0, 0, 10, 10), "x", std::nullopt, std::nullopt,
                              Date::fromUnixMilliseconds(0));
    EXPECT_EQ(s.anchorForDisplay(e).bounds, Rect(4, 2, 10, 10));
    Excerpt other = e;
    other.id = QUuid::createUuid();
    EXPECT_EQ(s.anchorForDisplay(other), other);

    // Restarting resets the offset and replaces the sets and bounds.
    s.begin({}, {}, {});
    EXPECT_EQ(s.worldOffset(), (Point{0, 0}));
    EXPECT_TRUE(s.draggingNodeIDs().isEmpty());
    EXPECT_TRUE(s.capturedWritingBoundsWorld().isEmpty());
}

TEST(NodeDragPresentationStateTests, DisplayOfDraggedNode) {
    NodeDragPresentationState s;
    const NoteNode n = node();
    s.begin({n.id}, {}, {});
    s.applyWorldDelta({5, -5});
    const NoteNode shown = s.nodeForDisplay(n);
    EXPECT_EQ(shown.bounds, Rect(15, 15, 100, 50));
    EXPECT_EQ(shown.position, (Point{65, 40}));
    const NoteNode other = node();
    EXPECT_EQ(s.nodeForDisplay(other), other);
    // Not-a-number counts as a non-zero offset.
    NodeDragPresentationState nan;
    nan.begin({n.id}, {}, {});
    nan.applyWorldDelta({std::nan(""), 0});
    EXPECT_TRUE(nan.isTranslating(n.id));
}

TEST(NodeDragPresentationStateTests, ResizeIsIndependentOfDrag) {
    NodeDragPresentationState s;
    const NoteNode n = node();
    int calls = 0;
    s.mutateResizingNode([&](NoteNode&) { ++calls; });
    EXPECT_EQ(calls, 0);

    s.begin({n.id}, {}, {});
    s.applyWorldDelta({5, 5});
    EXPECT_EQ(countWillChange(s, [&] { s.beginResize(n); }), 2);
    EXPECT_TRUE(s.isResizeActive());
    EXPECT_EQ(
        countWillChange(s, [&] { s.mutateResizingNode([](NoteNode& w) { w.bounds.size.width = 300; }); }), 1);
    // Dragged and resized: the working copy, without the drag offset.
    EXPECT_EQ(s.nodeForDisplay(n).bounds, Rect(10, 20, 300, 50));

    s.clear();
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(s.resizeNodeID(), n.id);
    EXPECT_TRUE(s.resizeWorkingNode());

    auto result = s.takeResizeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bounds.width(), 300);
    EXPECT_EQ(s.takeResizeResult(), std::nullopt);
    EXPECT_FALSE(s.isAnyActive());

    s.beginResize(n);
    s.begin({n.id}, {}, {});
    s.clearAll();
    EXPECT_FALSE(s.isActive());
    EXPECT_FALSE(s.isResizeActive());
    EXPECT_FALSE(s.resizeWorkingNode());
}

TEST(NodeDragPresentationStateTests, ResizeIDWithoutWorkingNodeFallsThroughToDrag) {
    NodeDragPresentationState s;
    const NoteNode n = node();
    s.begin({n.id}, {}, {});
    s.applyWorldDelta({1, 1});
    // Between the two stores of beginResize the id is set and the working node is not.
    std::optional<Rect> seen;
    QObject::connect(&s, &NodeDragPresentationState::resizeNodeIDChanged, [&] {
        if (s.resizeNodeID() && !s.resizeWorkingNode())
            seen = s.nodeForDisplay(n).bounds;
    });
    NoteNode working = n;
    working.bounds = Rect(0, 0, 1, 1);
    s.beginResize(working);
    EXPECT_EQ(seen, Rect(11, 21, 100, 50));
    EXPECT_EQ(s.nodeForDisplay(n).bounds, Rect(0, 0, 1, 1));
}
