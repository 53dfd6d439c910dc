#include "VornCore/Canvas/Input/PencilCircleHoldDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vorn;

namespace {

const GestureConfig canvasConfig{24, 20, 8, 0.65, 0.8, 4.2, 2.5, 40, 20};

} // namespace

TEST(PencilCircleHoldDetector, RecordsOnlyWhileStroking) {
    VornCircleGestureHandler samples{GestureClassifier(canvasConfig)};
    PencilCircleHoldDetector detector(samples);
    EXPECT_FALSE(detector.hasStroke);
    EXPECT_FALSE(detector.append({1, 1}, 1));
    EXPECT_TRUE(samples.samples.empty());

    detector.begin({0, 0});
    EXPECT_TRUE(detector.hasStroke);
    EXPECT_EQ(detector.holdAnchorWorld, Point(0, 0));
    ASSERT_EQ(samples.samples.size(), 1u);
    EXPECT_EQ(samples.samples[0].pressure, 0.5f);
    EXPECT_EQ(samples.samples[0].tMs, std::nullopt);

    detector.reset();
    EXPECT_FALSE(detector.hasStroke);
    EXPECT_EQ(detector.holdAnchorWorld, std::nullopt);
    EXPECT_TRUE(samples.samples.empty());
    EXPECT_FALSE(detector.append({1, 1}, 1));
    EXPECT_TRUE(samples.samples.empty());
}

TEST(PencilCircleHoldDetector, DriftMovesTheAnchor) {
    VornCircleGestureHandler samples{GestureClassifier(canvasConfig)};
    PencilCircleHoldDetector detector(samples);
    detector.begin({0, 0});
    EXPECT_FALSE(detector.append({3, 0}, 1));
    EXPECT_EQ(detector.holdAnchorWorld, Point(0, 0));
    EXPECT_TRUE(detector.append({4, 0}, 1));
    EXPECT_EQ(detector.holdAnchorWorld, Point(4, 0));
    EXPECT_TRUE(detector.append({6, 0}, 2)); // 2 world points at zoom 2
    EXPECT_EQ(detector.holdAnchorWorld, Point(6, 0));
    EXPECT_FALSE(detector.append({7.9, 0}, 2));
    EXPECT_EQ(samples.samples.size(), 5u);

    // An unset anchor during a stroke takes the point without reporting drift.
    detector.holdAnchorWorld.reset();
    EXPECT_FALSE(detector.append({100, 0}, 1));
    EXPECT_EQ(detector.holdAnchorWorld, Point(100, 0));
}

TEST(PencilCircleHoldDetector, FitsALoop) {
    VornCircleGestureHandler samples{GestureClassifier(canvasConfig)};
    PencilCircleHoldDetector detector(samples);
    std::vector<Point> loop;
    for (int i = 0; i < 24; ++i) {
        const double t = 2 * std::numbers::pi * i / 24;
        loop.push_back({300 + 40 * std::cos(t), 200 + 40 * std::sin(t)});
    }
    detector.begin(loop[0]);
    for (int i = 1; i < 7; ++i)
        detector.append(loop[i], 1);
    EXPECT_EQ(detector.fit(), std::nullopt); // 7 samples

    for (std::size_t i = 7; i < loop.size(); ++i)
        detector.append(loop[i], 1);
    auto armed = detector.fit();
    ASSERT_TRUE(armed);
    EXPECT_EQ(armed->pathWorld, loop);
    EXPECT_EQ(armed->pathWorld.front(), loop[0]);
    const auto info = samples.preview();
    ASSERT_TRUE(info);
    EXPECT_EQ(armed->boundsWorld, info->boundsWorld);
    EXPECT_EQ(armed->isClockwise, info->isClockwise);
    EXPECT_EQ(armed->startAngle, info->startAngle);
    EXPECT_NEAR(armed->boundsWorld.size.width, 80, 1e-9);
    // Fitting changes nothing.
    EXPECT_EQ(samples.samples.size(), loop.size());
    EXPECT_TRUE(detector.hasStroke);
}
