#include "VornCore/Canvas/Input/StrokeShapeFitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace vorn;

namespace {

constexpr double pi = std::numbers::pi;

std::vector<Point> arc(Point center, double rx, double ry, int count, double sweep = 2 * pi,
                       double start = 0) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        const double t = start + sweep * i / count;
        points.push_back({center.x + rx * std::cos(t), center.y + ry * std::sin(t)});
    }
    return points;
}

} // namespace

TEST(StrokeShapeFitting, CircleFitOfThreePoints) {
    EXPECT_EQ(fitCircle({{0, 0}, {1, 1}, {2, 2}}), std::nullopt);
    EXPECT_EQ(fitCircle({{0, 0}, {1, 1}}), std::nullopt);
    auto fit = fitCircle({{50, 0}, {0, 50}, {-50, 0}});
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->center.x, 0, 1e-9);
    EXPECT_NEAR(fit->center.y, 0, 1e-9);
    EXPECT_NEAR(fit->radius, 50, 1e-9);
}

TEST(StrokeShapeFitting, CircleFitAndQualityOfARing) {
    auto points = arc({200, 100}, 30, 30, 24);
    auto fit = fitCircle(points);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->center.x, 200, 1e-9);
    EXPECT_NEAR(fit->center.y, 100, 1e-9);
    EXPECT_NEAR(fit->radius, 30, 1e-9);
    EXPECT_NEAR(circleFitQuality(points, {200, 100}, 30), 1, 1e-12);
    EXPECT_EQ(circleFitQuality(points, {200, 100}, 0), 0);
    EXPECT_EQ(circleFitQuality({}, {200, 100}, 30), 0);
    // A radius far off the points clamps at 0 rather than going negative.
    EXPECT_EQ(circleFitQuality(points, {200, 100}, 1), 0);
}

// Far from the origin the fit must stay exact: the canvas's home point is at
// (25000, 25000), where a fit on raw coordinates comes back points off.
TEST(StrokeShapeFitting, CircleFitIsExactFarFromTheOrigin) {
    for (Point center : {Point{25000, 25000}, Point{-1e6, 3e6}, Point{1e7, 1e7}}) {
        for (int count : {8, 20, 300}) {
            auto fit = fitCircle(arc(center, 30, 30, count, 1.7 * pi, 0.3));
            ASSERT_TRUE(fit) << center << " " << count;
            EXPECT_NEAR(fit->center.x, center.x, 1e-4) << center << " " << count;
            EXPECT_NEAR(fit->center.y, center.y, 1e-4) << center << " " << count;
            EXPECT_NEAR(fit->radius, 30, 1e-4) << center << " " << count;
        }
    }
}

TEST(StrokeShapeFitting, CircleFitIsTranslationInvariantOnNoisyRings) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-2, 2), offset(-50000, 50000);
    for (int round = 0; round < 50; ++round) {
        auto points = arc({0, 0}, 40, 40, 30);
        for (Point& p : points)
            p += Point{noise(rng), noise(rng)};
        const Point shift{offset(rng), offset(rng)};
        auto shifted = points;
        for (Point& p : shifted)
            p += shift;
        auto a = fitCircle(points), b = fitCircle(shifted);
        ASSERT_TRUE(a && b) << "seed " << seed;
        EXPECT_NEAR(b->center.x - shift.x, a->center.x, 1e-6) << "seed " << seed;
        EXPECT_NEAR(b->center.y - shift.y, a->center.y, 1e-6) << "seed " << seed;
        EXPECT_NEAR(b->radius, a->radius, 1e-6) << "seed " << seed;
    }
}

TEST(StrokeShapeFitting, AngularCoverage) {
    const Point c{10, 10};
    EXPECT_NEAR(angularCoverage({{20, 10}, {10, 20}, {0, 10}}, c), pi, 1e-12);
    EXPECT_EQ(angularCoverage({{20, 10}}, c), 0);
    auto ring = arc(c, 5, 5, 36);
    EXPECT_NEAR(angularCoverage(ring, c), 2 * pi - 2 * pi / 36, 1e-9);
    // Order along the stroke does not matter.
    std::reverse(ring.begin(), ring.end());
    EXPECT_NEAR(angularCoverage(ring, c), 2 * pi - 2 * pi / 36, 1e-9);
    EXPECT_NEAR(angularCoverage(arc(c, 5, 5, 21, 200.0 / 180 * pi * 21 / 20), c), 200.0 / 180 * pi, 1e-9);
}

TEST(StrokeShapeFitting, EllipseFit) {
    EXPECT_EQ(fitEllipse({{0, 0}, {1, 0}, {0, 1}, {1, 1}}), std::nullopt);
    EXPECT_EQ(fitEllipse({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), std::nullopt);

    auto points = arc({0, 0}, 60, 30, 36);
    auto fit = fitEllipse(points);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->center.x, 0, 1e-9);
    EXPECT_NEAR(fit->center.y, 0, 1e-9);
    EXPECT_EQ(fit->rotation, 0);
    EXPECT_NEAR(fit->semiMajor, 60, 1e-9);
    EXPECT_NEAR(fit->semiMinor, 30, 1e-9);
    EXPECT_NEAR(ellipseFitQuality(points, *fit), 1, 1e-9);

    // Taller than wide: the major axis is vertical.
    auto tall = fitEllipse(arc({5, 5}, 30, 60, 36));
    ASSERT_TRUE(tall);
    EXPECT_NEAR(tall->rotation, pi / 2, 1e-9);
    EXPECT_NEAR(tall->semiMajor, 60, 1e-9);

    // Rotated by 30°.
    std::vector<Point> rotated;
    for (Point p : points)
        rotated.push_back({p.x * std::cos(pi / 6) - p.y * std::sin(pi / 6),
                           p.x * std::sin(pi / 6) + p.y * std::cos(pi / 6)});
    auto turned = fitEllipse(rotated);
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->rotation, pi / 6, 1e-9);
    EXPECT_NEAR(ellipseFitQuality(rotated, *turned), 1, 1e-9);

    EXPECT_EQ(ellipseFitQuality({}, *fit), 0);
    EXPECT_EQ(ellipseFitQuality(points, EllipseFit{{0, 0}, 60, 0, 0}), 0);
}

TEST(StrokeShapeFitting, EllipseBounds) {
    for (double rotation : {0.0, 0.4, 1.3, pi}) {
        Rect r = ellipseBounds({{10, 20}, 7, 7, rotation});
        EXPECT_NEAR(r.origin.x, 3, 1e-12);
        EXPECT_NEAR(r.origin.y, 13, 1e-12);
        EXPECT_NEAR(r.size.width, 14, 1e-12);
        EXPECT_NEAR(r.size.height, 14, 1e-12);
    }
    Rect upright = ellipseBounds({{0, 0}, 60, 30, pi / 2});
    EXPECT_NEAR(upright.size.width, 60, 1e-12);
    EXPECT_NEAR(upright.size.height, 120, 1e-12);
}

TEST(StrokeShapeFitting, StartAngle) {
    EXPECT_NEAR(calculateVornStartAngle({0, -10}, {0, 0}), 0, 1e-12);
    EXPECT_NEAR(calculateVornStartAngle({10, 0}, {0, 0}), pi / 2, 1e-12);
}

TEST(StrokeShapeFitting, LengthStraightnessAreaCircularity) {
    EXPECT_EQ(polylineLength({}), 0);
    EXPECT_EQ(polylineLength({{1, 1}}), 0);
    EXPECT_EQ(polylineLength({{0, 0}, {3, 4}, {3, 0}}), 9);

    EXPECT_EQ(strokeStraightness({{0, 0}, {10, 0}, {20, 0}}), 1);
    EXPECT_EQ(strokeStraightness({{0, 0}, {10, 0}, {0, 0}}), 0);
    EXPECT_EQ(strokeStraightness({{5, 5}}), 1);
    EXPECT_EQ(strokeStraightness({{5, 5}, {5, 5}}), 1);

    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(polygonArea(square), 100);
    EXPECT_EQ(polygonArea({square.rbegin(), square.rend()}), -100);
    EXPECT_EQ(polygonArea({{0, 0}, {1, 1}}), 0);

    EXPECT_NEAR(circularity(square), pi / 4, 1e-12);
    EXPECT_EQ(circularity({{0, 0}, {1, 1}}), 0);
    EXPECT_EQ(circularity({{1, 1}, {1, 1}, {1, 1}}), 0);
    EXPECT_NEAR(circularity(arc({0, 0}, 50, 50, 360)), 1, 1e-4);
}

TEST(StrokeShapeFitting, ClosedLoop) {
    EXPECT_FALSE(isClosedLoop({}, 100));
    EXPECT_TRUE(isClosedLoop({{3, 3}}, 0));
    EXPECT_TRUE(isClosedLoop({{0, 0}, {50, 0}, {20, 0}}, 20));
    EXPECT_FALSE(isClosedLoop({{0, 0}, {50, 0}, {20.01, 0}}, 20));
}
