#include "DocumentTestSupport.h"

#include "VornCore/Canvas/Presentation/CanvasPlacement.h"

#include <vector>

namespace vorn {
namespace {

NoteNode nodeCentred(Point c, Size s = {100, 100}) {
    return NoteNode::make(QUuid::createUuid(), "N",
                          Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height));
}

InkStroke stroke(std::vector<Point> points) {
    InkStroke s;
    for (Point p : points)
        s.samples.push_back(StrokeGeometry::Sample{p, 1, std::nullopt, std::nullopt, std::nullopt});
    return s;
}

TEST(CanvasPlacementTests, FocusFallsBackToInkThenToTheFallback) {
    using CanvasContentFocus::primaryContentFocusPoint;
    EXPECT_EQ(primaryContentFocusPoint({}, {}, {7, 8}, 2500), (Point{7, 8}));
    EXPECT_EQ(CanvasPlacement::fallbackScrollTarget({}, {}), (Point{25000, 25000}));
    std::vector<InkStroke> ink{stroke({{0, 0}, {10, 0}}), stroke({{4, 20}})};
    EXPECT_EQ(primaryContentFocusPoint({}, ink, {}, 2500), (Point{5, 10}));
    std::vector<NoteNode> one{NoteNode::make(QUuid::createUuid(), "N", Rect(100, 100, 200, 100))};
    EXPECT_EQ(primaryContentFocusPoint(one, ink, {}, 2500), (Point{200, 150}));
}

TEST(CanvasPlacementTests, ClustersBySingleLinkage) {
    using CanvasContentFocus::primaryContentFocusPoint;
    // A chain through the middle node is one cluster.
    std::vector<NoteNode> chain{nodeCentred({0, 0}), nodeCentred({2000, 0}), nodeCentred({4000, 0})};
    EXPECT_EQ(primaryContentFocusPoint(chain, {}, {}, 2500), (Point{2000, 0}));
    // Exactly at the radius joins; a hair beyond does not.
    std::vector<NoteNode> pairAt{nodeCentred({0, 0}), nodeCentred({2500, 0}),
                                 nodeCentred({9000, 0}, {10, 10})};
    EXPECT_EQ(primaryContentFocusPoint(pairAt, {}, {}, 2500), (Point{1250, 0}));
    pairAt[1] = nodeCentred({2500.001, 0});
    // Three singletons of which the smallest area wins.
    EXPECT_EQ(primaryContentFocusPoint(pairAt, {}, {}, 2500), (Point{9000, 0}));
    // Three members beat two, even with a larger union.
    std::vector<NoteNode> sizes{nodeCentred({0, 0}, {10, 10}), nodeCentred({100, 0}, {10, 10}),
                                nodeCentred({9000, 0}), nodeCentred({9500, 0}), nodeCentred({10000, 0})};
    EXPECT_EQ(primaryContentFocusPoint(sizes, {}, {}, 2500), (Point{9500, 0}));
    // Equal members and area: the first cluster found.
    std::vector<NoteNode> tie{nodeCentred({0, 0}), nodeCentred({100, 0}), nodeCentred({9000, 0}),
                              nodeCentred({9100, 0})};
    EXPECT_EQ(primaryContentFocusPoint(tie, {}, {}, 2500), (Point{50, 0}));
    tie[3] = nodeCentred({9050, 0});
    EXPECT_EQ(primaryContentFocusPoint(tie, {}, {}, 2500), (Point{9025, 0}));
}

TEST(CanvasPlacementTests, NodeBoundsCentresAndSuggestions) {
    EXPECT_EQ(normalizedCanvasNodeBounds(Rect(0, 0, 100, 50)), Rect(-40, -25, 180, 100));
    EXPECT_EQ(normalizedCanvasNodeBounds(Rect(0, 0, 300, 200)), Rect(0, 0, 300, 200));

    NoteNode node = NoteNode::make(QUuid::createUuid(), "N", Rect(500, 500, 180, 100));
    CanvasPlacement::applyNodeCenter(node, {50, 50});
    EXPECT_EQ(node.position, (Point{50, 50}));
    EXPECT_EQ(node.bounds, Rect(-40, 0, 180, 100));

    using CanvasPlacement::suggestedNewNodeCenter;
    EXPECT_EQ(suggestedNewNodeCenter({}, {}, 1, {}, std::nullopt, Point{1, 2}), (Point{1, 2}));
    std::vector<NoteNode> nodes{nodeCentred({0, 0}), nodeCentred({500, 100}), nodeCentred({200, 50})};
    nodes[0].position = {0, 0};
    nodes[1].position = {500, 100};
    nodes[2].position = {200, 50};
    EXPECT_EQ(suggestedNewNodeCenter(nodes, {}, 1, {}, std::nullopt, std::nullopt), (Point{780, 50}));
    EXPECT_EQ(suggestedNewNodeCenter({}, {}, 1, {}, std::nullopt, std::nullopt), (Point{512, 384}));
    EXPECT_EQ(suggestedNewNodeCenter({}, {}, 1, {}, Size{1, 500}, std::nullopt), (Point{512, 384}));
    EXPECT_EQ(suggestedNewNodeCenter({}, {}, 2, {}, Size{800, 600}, std::nullopt), (Point{200, 150}));
    EXPECT_EQ(CanvasPlacement::viewportCenterWorld(1, {}, {800, 0}), (Point{25000, 25000}));
}

} // namespace
} // namespace vorn
