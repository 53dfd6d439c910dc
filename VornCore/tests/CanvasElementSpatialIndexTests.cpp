// The grids of nodes, excerpts and marks must let through every element a
// press can hit: presses on and just beside each element's edges (where the
// paddings and the half-open bounds decide), far from the origin, at several
// zooms, for boxes that span many cells, are not finite, or are inverted.
// The hit tester with the index answers what it answers without it.

#include "VornCore/Canvas/Input/CanvasElementSpatialIndex.h"
#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Input/SpatialBoxGrid.h"

#include "InkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using T = CanvasInputHitTarget;

namespace {

struct ElementBoard {
    std::vector<NoteNode> nodes;
    std::vector<Excerpt> excerpts;
    std::vector<MarkHitTarget> marks;
    std::vector<InkStroke> strokes;
};

// Elements spread over many cells, some far from the origin.
ElementBoard elementBoard() {
    ElementBoard b;
    const auto node = [&](Rect r) { b.nodes.push_back(NoteNode::make(QUuid::createUuid(), "N", r)); };
    node(Rect(0, 0, 200, 120));
    node(Rect(1e6 + 0.1, -3e5 + 0.3, 200, 120)); // far out: rounding of the edges
    node(Rect(-40'000, 10'000, 90'000, 400));    // spans more cells than a box is filed under
    node(Rect(5000, 5000, -300, -200));          // inverted
    node(Rect(NAN, 0, 100, 100));                // not finite: always tested
    node(Rect(512 * 3, 512 * 2, 512, 512));      // exactly on cell lines
    const auto excerpt = [&](Rect r) {
        b.excerpts.push_back(Excerpt::make(QUuid::createUuid(), {}, r, "x", std::nullopt, std::nullopt,
                                           Date::fromUnixMilliseconds(0)));
    };
    excerpt(Rect(3000, 0, 180, 60));
    excerpt(Rect(-7000.25, 9000.5, 0, 0)); // empty: only its padding is hit
    b.marks.push_back({QUuid::createUuid(), MarkKind::text, Rect(8000, 8000, 160, 30), {}});
    b.marks.push_back({QUuid::createUuid(), MarkKind::text, Rect(2e6, 2e6, 160, 30), {}});
    b.strokes.push_back(vorn::testing::makeStroke("a", {{6000, 100}, {6100, 140}, {6150, 90}}, 9));
    b.strokes.push_back(vorn::testing::makeStroke("b", {{-9000, -9000}}, 3));             // one sample
    b.strokes.push_back(vorn::testing::makeStroke("c", {}, 3));                           // no samples
    b.strokes.push_back(vorn::testing::makeStroke("a", {{12000, 400}, {12010, 420}}, 2)); // same id again
    MarkHitTarget ink{QUuid::createUuid(), MarkKind::strokes, Rect::null(), {"a", "b", "c", "missing"}};
    b.marks.push_back(ink);
    b.marks.push_back({QUuid::createUuid(), MarkKind::strokes, Rect::null(), {"missing"}});
    return b;
}

// Points on and beside the box's edges (nudged by one ulp either way), grown by `by`.
std::vector<Point> edgePoints(const Rect& r, double by) {
    std::vector<Point> points;
    const double inf = std::numeric_limits<double>::infinity();
    const double xs[] = {r.minX() - by, r.maxX() + by, r.center().x};
    const double ys[] = {r.minY() - by, r.maxY() + by, r.center().y};
    for (double x : xs)
        for (double y : ys)
            for (double nx : {std::nextafter(x, -inf), x, std::nextafter(x, inf)})
                for (double ny : {std::nextafter(y, -inf), y, std::nextafter(y, inf)})
                    points.push_back({nx, ny});
    return points;
}

TEST(CanvasElementSpatialIndex, PressesOnAndBesideEveryEdgeAnswerAsWithoutTheIndex) {
    const ElementBoard b = elementBoard();
    const InkStrokeLookup strokes(b.strokes);
    const CanvasElementSpatialIndex index(b.nodes, b.excerpts, b.marks, strokes);
    for (const double zoom : {0.4, 1.0, 3.0, 5.0}) {
        std::vector<Point> presses;
        for (const NoteNode& n : b.nodes)
            for (Point p : edgePoints(n.bounds, 0))
                presses.push_back(p);
        for (const Excerpt& e : b.excerpts)
            for (Point p : edgePoints(e.bounds, 12 / zoom))
                presses.push_back(p);
        for (const MarkHitTarget& m : b.marks)
            if (m.kind == MarkKind::text)
                for (Point p : edgePoints(m.boundsWorld, CanvasHitTester::markHitPaddingViewport / zoom))
                    presses.push_back(p);
        // Around the ink marks' strokes: the reach is half the width and the padding.
        for (const InkStroke& s : b.strokes)
            for (const auto& sample : s.samples)
                for (Point dir : {Point{1, 0}, Point{0, -1}, Point{0.6, 0.8}}) {
                    const double reach = s.width * 0.5 + CanvasHitTester::markHitPaddingViewport / zoom;
                    for (double f : {0.999999, 1.0, 1.000001})
                        presses.push_back(sample.point + dir * (reach * f));
                }
        for (const Point w : presses) {
            const Point at = w * zoom; // no pan
            const T plain = CanvasHitTester::target(at, zoom, {}, b.nodes, {}, b.strokes, b.excerpts, b.marks,
                                                    {}, std::nullopt, {}, std::nullopt, {});
            const T indexed =
                CanvasHitTester::target(at, zoom, {}, b.nodes, {}, {}, b.excerpts, b.marks, {}, std::nullopt,
                                        {}, std::nullopt, {}, nullptr, &strokes, &index);
            ASSERT_EQ(indexed, plain) << "zoom " << zoom << " at " << w.x << "," << w.y;
        }
    }
}

TEST(CanvasElementSpatialIndex, FindsWhatLiesUnderThePress) {
    const ElementBoard b = elementBoard();
    const InkStrokeLookup strokes(b.strokes);
    const CanvasElementSpatialIndex index(b.nodes, b.excerpts, b.marks, strokes);
    const struct {
        const char* name;
        Point world;
        T expected;
    } cases[] = {
        {"a node's minimum corner is inside", {0, 0}, T::node(b.nodes[0].id)},
        {"a node's maximum edge is outside", {200, 60}, T::background()},
        {"a node far out", {1e6 + 100, -3e5 + 60}, T::node(b.nodes[1].id)},
        {"a node wider than the grid files", {45'000, 10'100}, T::node(b.nodes[2].id)},
        {"an inverted node", {4800, 4900}, T::node(b.nodes[3].id)},
        {"a node on cell lines", {512 * 4 - 0.5, 512 * 3 - 0.5}, T::node(b.nodes[5].id)},
        {"an excerpt's padding", {3000 - 11, 30}, T::annotationAnchor(b.excerpts[0].id)},
        {"an empty excerpt's padding", {-7000.25 + 11, 9000.5}, T::annotationAnchor(b.excerpts[1].id)},
        {"a text mark's padding", {8000 + 160 + 5, 8010}, T::mark(b.marks[0].id)},
        {"a text mark far out", {2e6 + 1, 2e6 + 1}, T::mark(b.marks[1].id)},
        {"an ink mark's stroke", {6100, 140 + 4.5 + 5}, T::mark(b.marks[2].id)},
        {"the second stroke with the same id", {12005, 410}, T::mark(b.marks[2].id)},
        {"a one-sample stroke", {-9000 + 1.5 + 5, -9000}, T::mark(b.marks[2].id)},
        {"beside everything", {-20'000, -20'000}, T::background()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasHitTester::target(c.world, 1, {}, b.nodes, {}, {}, b.excerpts, b.marks, {},
                                          std::nullopt, {}, std::nullopt, {}, nullptr, &strokes, &index),
                  c.expected)
            << c.name;
        EXPECT_EQ(CanvasHitTester::target(c.world, 1, {}, b.nodes, {}, b.strokes, b.excerpts, b.marks, {},
                                          std::nullopt, {}, std::nullopt, {}),
                  c.expected)
            << c.name << " (without the index)";
    }
}

TEST(CanvasElementSpatialIndex, AnIndexOfOtherArraysIsNotUsed) {
    const ElementBoard b = elementBoard();
    const InkStrokeLookup strokes(b.strokes);
    // Built without the first node: its places are wrong for the full array.
    const std::vector<NoteNode> fewer(b.nodes.begin() + 1, b.nodes.end());
    const CanvasElementSpatialIndex stale(fewer, b.excerpts, b.marks, strokes);
    EXPECT_EQ(CanvasHitTester::target({10, 10}, 1, {}, b.nodes, {}, {}, b.excerpts, b.marks, {}, std::nullopt,
                                      {}, std::nullopt, {}, nullptr, &strokes, &stale),
              T::node(b.nodes[0].id));
}

TEST(SpatialBoxGrid, AnswersTheFiledBoxesThatReachThePoint) {
    SpatialBoxGrid grid(6);
    grid.insert(0, Rect(0, 0, 10, 10));
    grid.insert(1, Rect(1000, 1000, 10, 10));
    grid.insert(2, Rect::infinite());      // kept aside
    grid.insert(3, Rect(NAN, NAN, 1, 1));  // not finite: every query
    grid.insert(4, Rect(-1e5, 0, 2e5, 1)); // too many cells: kept aside, still tested
    // 5 is never filed.
    const struct {
        const char* name;
        Point p;
        double d;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"inside the first", {5, 5}, 0, {0, 2, 3}},
        {"on its far edge", {10, 10}, 0, {0, 2, 3}},
        {"within the growth", {12, 5}, 2, {0, 2, 3}},
        {"beyond the growth", {12.5, 5}, 2, {2, 3}},
        {"on the long box", {-90'000, 0.5}, 0, {2, 3, 4}},
        {"the other cell", {1005, 1005}, 0, {1, 2, 3}},
        {"a query wider than the grid", {500, 500}, 1e9, {0, 1, 2, 3, 4}},
        {"a point that is not finite", {NAN, 0}, 0, {3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.query(c.p, c.d, c.d), c.expected) << c.name;
}

} // namespace
