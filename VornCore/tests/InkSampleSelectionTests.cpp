#include "VornCore/Canvas/Input/InkSampleSelection.h"

#include "InkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vorn;
using namespace vorn::InkSampleSelection;
using vorn::testing::makeStroke;
using vorn::testing::segmentPoints;

TEST(InkSampleSelection, SampleStride) {
    EXPECT_EQ(sampleStride(0, 256), 1);
    EXPECT_EQ(sampleStride(256, 256), 1);
    EXPECT_EQ(sampleStride(257, 256), 2);
    EXPECT_EQ(sampleStride(513, 256), 3);
    EXPECT_EQ(sampleStride(1000, 256), 4);
}

TEST(InkSampleSelection, DistanceToStroke) {
    EXPECT_EQ(distanceToStroke({0, 0}, makeStroke("a", {})), std::numeric_limits<double>::infinity());
    EXPECT_EQ(distanceToStroke({3, 4}, makeStroke("a", {{0, 0}})), 5);
    EXPECT_EQ(distanceToStroke({5, 3}, makeStroke("a", {{0, 0}, {10, 0}})), 3);
    EXPECT_EQ(distanceToStroke({-3, 4}, makeStroke("a", {{0, 0}, {10, 0}})), 5);
    EXPECT_EQ(distanceToStroke({3, 4}, makeStroke("a", {{0, 0}, {0, 0}})), 5);
}

// 1000 samples are walked in chords of 4: a corner sample between chord ends
// is cut, and the last chord still ends at the last sample.
TEST(InkSampleSelection, LongStrokesAreMeasuredInChords) {
    std::vector<Point> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back({double(i), 0});
    points[2] = {2, 10}; // inside the chord 0–4: skipped
    points[4] = {4, 10}; // a chord end: measured
    points[999] = {998, 50};
    auto stroke = makeStroke("a", points);
    EXPECT_NEAR(distanceToStroke({4, 10}, stroke), 0, 1e-12);
    EXPECT_GT(distanceToStroke({2, 10}, stroke), 1);
    EXPECT_NEAR(distanceToStroke({998, 50}, stroke), 0, 1e-12);
}

TEST(InkSampleSelection, SelectionContainsUsesHalfWidthAndPadding) {
    const std::vector<InkStroke> strokes{makeStroke("a", segmentPoints({0, 0}, {100, 0}, 11), 4),
                                         makeStroke("empty", {}, 4)};
    EXPECT_TRUE(selectionContains({50, 2.9}, {"a"}, strokes, 1));
    // The distance passes at equality, but the grown box is half-open: at
    // exactly the reach the point is in above the stroke and out below it.
    EXPECT_TRUE(selectionContains({50, -3}, {"a"}, strokes, 1));
    EXPECT_FALSE(selectionContains({50, 3}, {"a"}, strokes, 1));
    EXPECT_FALSE(selectionContains({50, 3.1}, {"a"}, strokes, 1));
    EXPECT_FALSE(selectionContains({50, 0}, {}, strokes, 1));
    EXPECT_FALSE(selectionContains({50, 0}, {"b"}, strokes, 1));
    EXPECT_FALSE(selectionContains({0, 0}, {"empty"}, strokes, 100));
    // The grown box is half-open: its right edge lies outside.
    EXPECT_TRUE(selectionContains({102.9, 0}, {"a"}, strokes, 1));
    EXPECT_FALSE(selectionContains({103, 0}, {"a"}, strokes, 1));
}

TEST(InkSampleSelection, PolygonContains) {
    // A U shape: the notch between the arms is outside.
    const std::vector<Point> u{{0, 0}, {10, 0}, {10, 30}, {20, 30}, {20, 0}, {30, 0}, {30, 40}, {0, 40}};
    struct Row {
        Point p;
        bool inside;
    } rows[] = {
        {{5, 5}, true},  {{15, 10}, false}, {{25, 5}, true},  {{15, 35}, true}, {{10, 15}, true},
        {{0, 0}, true},  {{30, 40}, true},  {{15, 30}, true}, {{-1, 5}, false}, {{31, 5}, false},
        {{5, 40}, true}, {{5, 41}, false},  {{0, 20}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(polygonContains(row.p, u), row.inside) << row.p;
    EXPECT_FALSE(polygonContains({0, 0}, {{0, 0}, {10, 10}}));
    EXPECT_FALSE(polygonContains({0, 0}, {}));
    // A repeated vertex is a zero-length edge; its point is on the boundary.
    EXPECT_TRUE(polygonContains({10, 0}, {{0, 0}, {10, 0}, {10, 0}, {10, 10}}));
}

// Against a plain even-odd count on random polygons, away from the boundary.
TEST(InkSampleSelection, PolygonContainsMatchesEvenOddModel) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-100, 100);
    for (int round = 0; round < 200; ++round) {
        std::vector<Point> polygon(3 + round % 9);
        for (Point& p : polygon)
            p = {coord(rng), coord(rng)};
        const Point q{coord(rng), coord(rng)};
        bool model = false, nearEdge = false;
        for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const Point a = polygon[j], b = polygon[i];
            const Point ab = b - a;
            const double len = ab.length();
            const double cross = (q.y - a.y) * ab.x - (q.x - a.x) * ab.y;
            if (len > 0 && std::abs(cross) / len < 1e-3)
                nearEdge = true;
            if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x))
                model = !model;
        }
        if (nearEdge)
            continue;
        EXPECT_EQ(polygonContains(q, polygon), model) << "seed " << seed << " round " << round;
    }
}

TEST(InkSampleSelection, StrokeIntersects) {
    const std::vector<Point> lasso{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    EXPECT_TRUE(strokeIntersects(lasso, makeStroke("in", {{-50, 50}, {50, 50}})));
    EXPECT_FALSE(strokeIntersects(lasso, makeStroke("far", {{200, 200}, {300, 300}})));
    EXPECT_FALSE(strokeIntersects(lasso, makeStroke("empty", {})));
    EXPECT_FALSE(strokeIntersects({{0, 0}, {100, 0}}, makeStroke("in", {{50, 0}})));

    // A C shape around a small lasso: no sample inside, but its box centre is.
    const std::vector<Point> small{{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    auto c = makeStroke("c", {{80, 20}, {20, 20}, {20, 80}, {80, 80}});
    EXPECT_TRUE(strokeIntersects(small, c));

    // A box that only touches the lasso's box still gets its samples tested.
    EXPECT_TRUE(strokeIntersects(lasso, makeStroke("touch", {{100, 50}, {150, 50}})));

    // From 20 samples on, every (n / 20)-th sample is tested: with 40 samples
    // only even indices, so a lone odd sample inside is missed.
    std::vector<Point> points(40, Point{500, 500});
    points[0] = {400, 300};
    points[39] = {600, 300};
    points[21] = {50, 50};
    EXPECT_FALSE(strokeIntersects(lasso, makeStroke("odd", points)));
    points[21] = {500, 500};
    points[22] = {50, 50};
    EXPECT_TRUE(strokeIntersects(lasso, makeStroke("even", points)));
}

TEST(InkSampleSelection, SelectStrokeIDsKeepsStrokeOrder) {
    const std::vector<Point> lasso{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<InkStroke> strokes{makeStroke("z", {{10, 10}}), makeStroke("out", {{500, 500}}),
                                         makeStroke("empty", {}), makeStroke("a", {{90, 90}, {95, 95}})};
    EXPECT_EQ(selectStrokeIDs(lasso, strokes), QStringList({"z", "a"}));
    EXPECT_TRUE(selectStrokeIDs({{0, 0}, {100, 100}}, strokes).isEmpty());
}

TEST(InkSampleSelection, LassoSelectsNode) {
    const Rect node(0, 0, 100, 50);
    EXPECT_TRUE(lassoSelects(node, {{40, 20}, {60, 20}, {50, 30}}));                 // wholly inside
    EXPECT_TRUE(lassoSelects(node, {{-10, -10}, {110, -10}, {110, 60}, {-10, 60}})); // around
    EXPECT_TRUE(lassoSelects(node, {{10, 10}, {300, 300}}));                         // two points, one inside
    EXPECT_FALSE(lassoSelects(node, {{200, 200}, {300, 200}, {300, 300}}));
    EXPECT_FALSE(lassoSelects(node, {{100, 50}})); // max corner is outside
}

TEST(InkSampleSelection, BoundsAndTranslate) {
    EXPECT_EQ(boundingBox(makeStroke("e", {})), Rect(0, 0, 0, 0));
    auto stroke = makeStroke("a", {{10, 5}, {-2, 8}, {4, 20}}, 10);
    stroke.samples[1].tMs = 17;
    stroke.samples[1].azimuth = 0.5;
    EXPECT_EQ(boundingBox(stroke), Rect(-2, 5, 12, 15));
    EXPECT_EQ(bounds(stroke), boundingBox(stroke));

    auto moved = translate(stroke, Point{1, -1});
    ASSERT_EQ(moved.samples.size(), 3u);
    EXPECT_EQ(moved.samples[0].point, Point(11, 4));
    EXPECT_EQ(moved.samples[1].tMs, 17);
    EXPECT_EQ(moved.samples[1].azimuth, 0.5);
    EXPECT_EQ(moved.id, stroke.id);
    EXPECT_EQ(moved.width, stroke.width);

    const std::vector<InkStroke> strokes{stroke, makeStroke("b", {{0, 0}})};
    EXPECT_EQ(translate(strokes, {}, Point{5, 5}), strokes);
    auto some = translate(strokes, {"b"}, Point{5, 5});
    EXPECT_EQ(some[0], stroke);
    EXPECT_EQ(some[1].samples[0].point, Point(5, 5));

    EXPECT_EQ(selectionBounds({}, strokes), std::nullopt);
    const std::vector<InkStroke> empty{makeStroke("e", {})};
    EXPECT_EQ(selectionBounds({"e"}, empty), std::nullopt);
    EXPECT_EQ(selectionBounds({"b"}, strokes), Rect(0, 0, 0, 0));
    EXPECT_EQ(selectionBounds({"a", "b"}, strokes), Rect(-2, 0, 12, 20));
}
