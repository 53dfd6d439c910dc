#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QColor>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vorn;
using namespace vorn::StrokeGeometry;

std::vector<Sample> samplesAt(const std::vector<Point>& points, float pressure = 1) {
    std::vector<Sample> out;
    for (Point p : points)
        out.push_back({p, pressure});
    return out;
}

TEST(StrokeGeometryTests, HalfWidthFollowsThePressureCurveAndClamps) {
    struct Case {
        float pressure;
        float expected;
    } cases[] = {{0, 0.25f}, {1, 1}, {1.7f, 1}, {-0.3f, 0.25f}, {std::nanf(""), 0.25f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(halfWidth(c.pressure, 2), c.expected) << c.pressure;
    // Light pressure grows the width quickly: p^0.55.
    EXPECT_FLOAT_EQ(halfWidth(0.5f, 2), 0.25f + 0.75f * std::pow(0.5f, 0.55f));
}

TEST(StrokeGeometryTests, CatmullRomPassesThroughItsInnerPoints) {
    const Point p0{0, 0}, p1{10, 0}, p2{20, 10}, p3{30, 10};
    EXPECT_EQ(catmullRom(p0, p1, p2, p3, 0), p1);
    EXPECT_EQ(catmullRom(p0, p1, p2, p3, 1), p2);
    // Collinear, evenly spaced control points give the straight midpoint.
    const Point mid = catmullRom({0, 0}, {10, 0}, {20, 0}, {30, 0}, 0.5f);
    EXPECT_DOUBLE_EQ(mid.x, 15);
    EXPECT_DOUBLE_EQ(mid.y, 0);
}

TEST(StrokeGeometryTests, DensifyCountsStepsPerSegmentAndEndsAtTheLastSample) {
    EXPECT_TRUE(densify({}, 2, 4).empty());
    EXPECT_TRUE(densify(samplesAt({{1, 1}}), 2, 4).empty());

    struct Case {
        double length;
        std::size_t points;
    } cases[] = {{10, 3}, {40, 11}, {0, 3}, {12, 4}, {11.9, 3}};
    for (const auto& c : cases) {
        const auto line = densify(samplesAt({{5, 5}, {5 + c.length, 5}}), 2, 4);
        ASSERT_EQ(line.size(), c.points) << c.length;
        EXPECT_EQ(line.front().point, (Point{5, 5}));
        EXPECT_EQ(line.back().point, (Point{5 + c.length, 5}));
        for (const auto& p : line)
            EXPECT_FLOAT_EQ(p.halfWidth, 1);
    }
}

TEST(StrokeGeometryTests, DensifyPassesThroughEverySampleAndInterpolatesPressure) {
    const std::vector<Sample> samples = {{{0, 0}, 0}, {{20, 0}, 1}, {{20, 20}, 0.5f}, {{0, 20}, 1}};
    const auto line = densify(samples, 4, 4);
    // 5 + 5 + 5 steps plus the last sample.
    ASSERT_EQ(line.size(), 16u);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(line[i * 5].point, samples[i].point) << i;
    EXPECT_FLOAT_EQ(line[0].halfWidth, halfWidth(0, 4));
    EXPECT_FLOAT_EQ(line[5].halfWidth, halfWidth(1, 4));
    // Linear in pressure inside a segment: t = 2/5 between 0 and 1.
    EXPECT_FLOAT_EQ(line[2].halfWidth, halfWidth(0.4f, 4));
    EXPECT_FLOAT_EQ(line.back().halfWidth, halfWidth(1, 4));
}

TEST(StrokeGeometryTests, StripHasOnePairPerPointOffsetAlongTheNormal) {
    EXPECT_TRUE(expandToStrip({}).empty());
    EXPECT_TRUE(expandToStrip({{{0, 0}, 1}}).empty());
    const auto strip = expandToStrip({{{0, 0}, 1}, {{10, 0}, 1}});
    ASSERT_EQ(strip.size(), 2u);
    EXPECT_EQ(strip[0], (StripPair{{0, 1}, {0, -1}}));
    EXPECT_EQ(strip[1], (StripPair{{10, 1}, {10, -1}}));

    // Coinciding neighbours: the normal is (0, 1).
    const auto still = expandToStrip(densify(samplesAt({{3, 3}, {3, 3}}), 2, 4));
    ASSERT_EQ(still.size(), 3u);
    for (const auto& pair : still)
        EXPECT_EQ(pair, (StripPair{{3, 4}, {3, 2}}));

    // An inner point takes the tangent between its two neighbours.
    const auto bend = expandToStrip({{{0, 0}, 1}, {{10, 0}, 2}, {{10, 10}, 1}});
    const float n = 1 / std::sqrt(2.0f);
    EXPECT_FLOAT_EQ(bend[1].left.x, 10 - 2 * n);
    EXPECT_FLOAT_EQ(bend[1].left.y, 2 * n);
}

TEST(StrokeGeometryTests, TimestampClockStartsAtZeroRoundsAndNeverGoesBack) {
    StrokeTimestampClock clock;
    EXPECT_EQ(clock.milliseconds(1000.0), 0);
    EXPECT_EQ(clock.milliseconds(1000.0166), 17);
    EXPECT_EQ(clock.milliseconds(999.5), 17);
    EXPECT_EQ(clock.milliseconds(1001.0), 1000);
}

TEST(StrokeGeometryTests, InkColorFromPlatformColours) {
    EXPECT_EQ(InkColor::fromColor(QColor()), (InkColor{0, 0, 0, 1}));
    const InkColor red = InkColor::fromColor(QColor::fromRgbF(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(float(red.r), 1);
    EXPECT_NEAR(red.a, 0.5, 1e-4);
    // Another colour model is converted to sRGB.
    const InkColor fromHSV = InkColor::fromColor(QColor::fromHsvF(0, 1, 1));
    EXPECT_FLOAT_EQ(float(fromHSV.r), 1);
    EXPECT_FLOAT_EQ(float(fromHSV.g), 0);
    const InkColor extended = InkColor::fromColor(QColor::fromRgbF(1.5f, 0, 0).toExtendedRgb());
    EXPECT_FLOAT_EQ(float(extended.r), 1.5f);
}

} // namespace
