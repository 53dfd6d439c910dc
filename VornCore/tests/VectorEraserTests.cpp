#include "VornCore/Canvas/Input/VectorEraser.h"

#include "VornCore/Ink/StrokeGeometry.h"

#include "InkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using vorn::testing::makeStroke;

TEST(VectorEraser, WorldRadius) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double radius, zoom, expected;
    } rows[] = {{20, 2, 10},  {20, 0, 20},   {-5, 2, 0},    {0, 2, 0},    {nan, 2, 0},
                {20, -1, 20}, {20, inf, 20}, {20, nan, 20}, {20, 0.5, 40}};
    for (const Row& row : rows)
        EXPECT_EQ(VectorEraser::worldRadius(row.radius, row.zoom), row.expected)
            << row.radius << " at " << row.zoom;
}

TEST(VectorEraser, HalfWidthFollowsPressure) {
    EXPECT_EQ(StrokeGeometry::halfWidth(1, 4), 2.0f);
    EXPECT_EQ(StrokeGeometry::halfWidth(0, 4), 0.5f);
    EXPECT_EQ(StrokeGeometry::halfWidth(-3, 4), 0.5f);
    EXPECT_EQ(StrokeGeometry::halfWidth(7, 4), 2.0f);
    EXPECT_EQ(StrokeGeometry::halfWidth(std::nanf(""), 4), 0.5f);
    EXPECT_FLOAT_EQ(StrokeGeometry::halfWidth(0.5f, 4), (0.25f + 0.75f * std::pow(0.5f, 0.55f)) * 2);
}

TEST(VectorEraser, TouchCountsTheHalfWidth) {
    const auto full = makeStroke("a", {{0, 0}, {100, 0}, {100, 100}}, 4, 1);
    EXPECT_TRUE(VectorEraser::strokeIntersectsCircle(full, {50, 5}, 3));
    EXPECT_FALSE(VectorEraser::strokeIntersectsCircle(full, {50, 5.01}, 3));
    EXPECT_TRUE(VectorEraser::strokeIntersectsCircle(full, {105, 50}, 3));
    EXPECT_FALSE(VectorEraser::strokeIntersectsCircle(full, {50, 50}, 3));

    const auto light = makeStroke("a", {{0, 0}, {100, 0}}, 4, 0);
    EXPECT_TRUE(VectorEraser::strokeIntersectsCircle(light, {50, 3.5}, 3));
    EXPECT_FALSE(VectorEraser::strokeIntersectsCircle(light, {50, 3.51}, 3));

    // A segment takes the wider of its two ends.
    auto mixed = makeStroke("a", {{0, 0}, {100, 0}}, 4, 0);
    mixed.samples[1].pressure = 1;
    EXPECT_TRUE(VectorEraser::strokeIntersectsCircle(mixed, {10, 5}, 3));

    const auto dot = makeStroke("a", {{10, 10}}, 4, 1);
    EXPECT_TRUE(VectorEraser::strokeIntersectsCircle(dot, {15, 10}, 3));
    EXPECT_FALSE(VectorEraser::strokeIntersectsCircle(dot, {15.01, 10}, 3));
    EXPECT_FALSE(VectorEraser::strokeIntersectsCircle(makeStroke("e", {}), {0, 0}, 1000));

    // Repeated samples make zero-length segments, measured to their point.
    const auto still = makeStroke("a", {{10, 10}, {10, 10}, {10, 10}}, 4, 1);
    EXPECT_TRUE(VectorEraser::strokeIntersectsCircle(still, {10, 15}, 3));
}

TEST(VectorEraser, ErasingRemovesWholeStrokesInOrder) {
    const std::vector<InkStroke> strokes{makeStroke("1", {{0, 0}, {10, 0}}),
                                         makeStroke("2", {{0, 50}, {10, 50}}),
                                         makeStroke("3", {{0, 100}, {10, 100}})};
    auto result = VectorEraser::erasingStrokes(strokes, {5, 50}, 1);
    EXPECT_EQ(result.removedStrokeIDs, QStringList{"2"});
    EXPECT_EQ(result.removedIndices, std::vector<std::size_t>{1});
    auto remaining = strokes;
    VectorEraser::removeErased(remaining, result);
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining[0], strokes[0]);
    EXPECT_EQ(remaining[1], strokes[2]);

    auto none = VectorEraser::erasingStrokes(strokes, {5, 50}, 0);
    EXPECT_EQ(none, VectorEraser::Result{});
    auto unchanged = strokes;
    VectorEraser::removeErased(unchanged, none);
    EXPECT_EQ(unchanged, strokes);
    EXPECT_EQ(VectorEraser::erasingStrokes(strokes, {5, 50}, std::nan("")), VectorEraser::Result{});
    EXPECT_EQ(VectorEraser::erasingStrokes({}, {5, 50}, 10), VectorEraser::Result{});

    auto all = VectorEraser::erasingStrokes(strokes, {5, 50}, 60);
    auto emptied = strokes;
    VectorEraser::removeErased(emptied, all);
    EXPECT_TRUE(emptied.empty());
    EXPECT_EQ(all.removedStrokeIDs, QStringList({"1", "2", "3"}));
    EXPECT_EQ(all.removedIndices, std::vector<std::size_t>({0, 1, 2}));
}
