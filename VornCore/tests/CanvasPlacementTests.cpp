#include "DocumentTestSupport.h"

#include "VornCore/Canvas/Presentation/CanvasPlacement.h"

#include <cmath>
#include <limits>
#include <random>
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

// The clustering written as a scan of every node for every member.
Point focusByFullScan(const std::vector<NoteNode>& nodes, double radius) {
    std::vector<bool> visited(nodes.size(), false);
    std::vector<std::size_t> best;
    double bestArea = std::numeric_limits<double>::max();
    auto unionOf = [&](const std::vector<std::size_t>& members) {
        Rect u = Rect::null();
        for (std::size_t m : members)
            u = u.united(nodes[m].bounds);
        return u;
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (visited[i])
            continue;
        std::vector<std::size_t> cluster{i};
        visited[i] = true;
        for (std::size_t k = 0; k < cluster.size(); ++k)
            for (std::size_t j = 0; j < nodes.size(); ++j) {
                const Point d = nodes[j].bounds.center() - nodes[cluster[k]].bounds.center();
                if (!visited[j] && d.x * d.x + d.y * d.y <= radius * radius) {
                    visited[j] = true;
                    cluster.push_back(j);
                }
            }
        const Rect u = unionOf(cluster);
        if (cluster.size() > best.size() ||
            (cluster.size() == best.size() && u.width() * u.height() < bestArea)) {
            bestArea = u.width() * u.height();
            best = std::move(cluster);
        }
    }
    return unionOf(best).center();
}

TEST(CanvasPlacementTests, ClustersAgreeWithAFullScan) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> place(-6000, 6000), size(1, 400);
        std::vector<NoteNode> nodes;
        const int count = 2 + int(random() % 60);
        for (int i = 0; i < count; ++i)
            nodes.push_back(
                nodeCentred({place(random) / 3.1, place(random) / 1.7}, {size(random), size(random)}));
        const Point expected = focusByFullScan(nodes, 900);
        EXPECT_EQ(CanvasContentFocus::primaryContentFocusPoint(nodes, {}, {}, 900), expected)
            << "seed " << seed;
    }
}

// The neighbour search goes through a grid of cells of half the radius;
// these layouts put centres on and beside cell borders, at exactly the
// radius across them, in grids denser and sparser than the radius, and where
// the grid cannot hold them (the search then scans every node).
TEST(CanvasPlacementTests, GridSearchAgreesWithAFullScanAtCellBorders) {
    const struct {
        const char* name;
        double radius;
        double spread;   // of the random centres
        double snap;     // centres rounded to multiples of it (0: not rounded)
        double offset;   // added to every centre
        bool sparseGrid; // rows of a regular grid instead of random centres
    } layouts[] = {
        {"random, small radius", 300, 6000, 0, 0, false},
        {"random, large radius", 2500, 6000, 0, 0, false},
        {"on cell borders", 1000, 8000, 500, 0, false},
        {"beside cell borders", 1000, 8000, 500, 1e-9, false},
        {"exactly one radius apart", 1000, 4000, 1000, 0, false},
        {"negative quarter", 700, 3000, 350, -7000.25, false},
        {"regular grid", 2500, 0, 0, 0, true},
        {"regular grid, tight radius", 240, 0, 0, 0, true},
        {"far out for the radius", 1e-3, 5e6, 0, 0, false},
        {"zero radius, shared centres", 0, 2000, 1000, 0, false},
        {"negative radius", -900, 6000, 0, 0, false},
    };
    for (const auto& layout : layouts) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> place(-layout.spread, layout.spread), size(1, 400);
            auto coordinate = [&] {
                double v = place(random);
                if (layout.snap > 0)
                    v = std::round(v / layout.snap) * layout.snap;
                return v + layout.offset;
            };
            std::vector<NoteNode> nodes;
            const int count = 2 + int(random() % 150);
            for (int i = 0; i < count; ++i) {
                const Point c = layout.sparseGrid ? Point{i % 30 * 240.0 + 100, i / 30 * 160.0 + 60}
                                                  : Point{coordinate(), coordinate()};
                nodes.push_back(nodeCentred(c, {size(random), size(random)}));
            }
            EXPECT_EQ(CanvasContentFocus::primaryContentFocusPoint(nodes, {}, {}, layout.radius),
                      focusByFullScan(nodes, layout.radius))
                << layout.name << ", seed " << seed;
        }
    }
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
