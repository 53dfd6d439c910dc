#include "VornCore/Canvas/Input/GestureClassifier.h"
#include "VornCore/Canvas/Input/VornCircleGestureHandler.h"

#include "InkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vorn;
using vorn::testing::makeStroke;

namespace {

constexpr double pi = std::numbers::pi;

// The values the canvas passes.
const GestureConfig canvasConfig{24, 20, 8, 0.65, 0.8, 4.2, 2.5, 40, 20};

std::vector<Point> arc(Point center, double rx, double ry, int count, double sweep = 2 * pi) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        const double t = sweep * i / count;
        points.push_back({center.x + rx * std::cos(t), center.y + ry * std::sin(t)});
    }
    return points;
}

NoteNode node(const char* title, Rect bounds) {
    return NoteNode::make(QUuid::createUuid(), title, bounds);
}

} // namespace

TEST(GestureClassifier, TooFewSamplesAreNeverACircle) {
    GestureClassifier classifier(canvasConfig);
    EXPECT_EQ(classifier.classifyCircle(arc({0, 0}, 50, 50, 7)), std::nullopt);
    EXPECT_TRUE(classifier.classifyCircle(arc({0, 0}, 50, 50, 8)));
}

TEST(GestureClassifier, CleanCircleNeedsCoverage) {
    GestureClassifier classifier(canvasConfig);
    // 20 points whose angles span 300°.
    auto points = arc({100, 200}, 30, 30, 20, 300.0 / 180 * pi * 20 / 19);
    auto info = classifier.classifyCircle(points);
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->boundsWorld.origin.x, 70, 1e-9);
    EXPECT_NEAR(info->boundsWorld.origin.y, 170, 1e-9);
    EXPECT_NEAR(info->boundsWorld.size.width, 60, 1e-9);
    EXPECT_NEAR(info->boundsWorld.size.height, 60, 1e-9);
    EXPECT_NEAR(info->circularity, 1, 1e-9);
    EXPECT_TRUE(info->isClockwise);
    EXPECT_NEAR(info->startAngle, pi / 2, 1e-9); // starts at the right

    EXPECT_EQ(classifier.classifyCircle(arc({100, 200}, 30, 30, 20, 200.0 / 180 * pi * 20 / 19)),
              std::nullopt);
}

TEST(GestureClassifier, SmallCircleIsNotRetriedAsEllipse) {
    GestureClassifier classifier(canvasConfig);
    EXPECT_EQ(classifier.classifyCircle(arc({0, 0}, 20, 20, 36)), std::nullopt);
    EXPECT_TRUE(classifier.classifyCircle(arc({0, 0}, 24, 24, 36)));
}

TEST(GestureClassifier, EllipsesByAspect) {
    GestureClassifier classifier(canvasConfig);
    EXPECT_EQ(classifier.classifyCircle(arc({0, 0}, 90, 30, 36)), std::nullopt);
    auto info = classifier.classifyCircle(arc({0, 0}, 60, 30, 36));
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->boundsWorld.origin.x, -60, 1e-9);
    EXPECT_NEAR(info->boundsWorld.origin.y, -30, 1e-9);
    EXPECT_NEAR(info->boundsWorld.size.width, 120, 1e-9);
    EXPECT_NEAR(info->boundsWorld.size.height, 60, 1e-9);
    EXPECT_NEAR(info->circularity, 1, 1e-9);
    // An ellipse whose minor axis is below the smallest radius.
    EXPECT_EQ(classifier.classifyCircle(arc({0, 0}, 40, 20, 36)), std::nullopt);
}

TEST(GestureClassifier, DirectionAndStartAngle) {
    GestureClassifier classifier(canvasConfig);
    auto points = arc({0, 0}, 40, 40, 24);
    auto forward = classifier.classifyCircle(points);
    std::reverse(points.begin(), points.end());
    auto backward = classifier.classifyCircle(points);
    ASSERT_TRUE(forward && backward);
    EXPECT_TRUE(forward->isClockwise);
    EXPECT_FALSE(backward->isClockwise);
    EXPECT_EQ(GestureClassifier::startAngle({}, {0, 0}), 0);
    EXPECT_NEAR(GestureClassifier::startAngle({{0, -5}}, {0, 0}), 0, 1e-12);
    EXPECT_FALSE(GestureClassifier::isClockwise({{0, 0}, {1, 1}}));
}

TEST(GestureClassifier, AreaAndBounds) {
    GestureClassifier classifier(canvasConfig);
    EXPECT_EQ(GestureClassifier::signedArea({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 200);
    EXPECT_EQ(GestureClassifier::signedArea({{0, 0}, {10, 0}}), 0);
    EXPECT_TRUE(classifier.boundsOf({}).isNull());
    EXPECT_EQ(classifier.boundsOf({{3, 4}}), Rect(3, 4, 0, 0));
    EXPECT_EQ(classifier.boundsOf({{3, 4}, {-1, 10}}), Rect(-1, 4, 4, 6));
}

TEST(GestureClassifier, ClassifiesTheStrokeSamples) {
    GestureClassifier classifier(canvasConfig);
    auto stroke = makeStroke("s", arc({0, 0}, 40, 40, 24));
    EXPECT_EQ(classifier.classifyCircle(stroke), classifier.classifyCircle(arc({0, 0}, 40, 40, 24)));
}

TEST(GestureClassifier, DetectLink) {
    GestureClassifier classifier(canvasConfig);
    const NoteNode a = node("A", Rect(0, 0, 100, 100));
    const NoteNode b = node("B", Rect(300, 0, 100, 100));
    const NoteNode over = node("Over", Rect(50, 50, 100, 100)); // overlaps A
    const std::vector<NoteNode> nodes{a, b, over};

    struct Row {
        const char* name;
        std::vector<Point> points;
        LinkDetectionResult expected;
    } rows[] = {
        {"no samples", {}, {}},
        {"too short", {{50, 50}, {89, 50}}, {}},
        {"both nodes but 39 long", {{90, 10}, {90, 10}, {129, 10}}, {}},
        {"A to near B", {{10, 10}, {200, 10}, {285, 10}}, {a.id, b.id, Point{285, 10}}},
        {"same node", {{10, 10}, {10, 70}}, {a.id, a.id, std::nullopt}},
        {"empty to empty", {{1000, 1000}, {1200, 1000}}, {}},
        {"A to empty", {{10, 10}, {1000, 10}}, {a.id, std::nullopt, Point{1000, 10}}},
        {"empty to B", {{1000, 10}, {350, 10}}, {std::nullopt, b.id, Point{350, 10}}},
        {"overlap takes the earlier node", {{90, 90}, {350, 50}}, {a.id, b.id, Point{350, 50}}},
        {"proximity is half-open", {{10, 10}, {420, 50}}, {a.id, std::nullopt, Point{420, 50}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(classifier.detectLink(makeStroke("s", row.points), nodes), row.expected) << row.name;
    EXPECT_EQ(classifier.detectLink(makeStroke("s", {{10, 10}, {419.9, 50}}), nodes).targetNodeID, b.id);
}

TEST(VornCircleGestureHandler, CollectsAndPreviews) {
    VornCircleGestureHandler handler{GestureClassifier(canvasConfig)};
    EXPECT_TRUE(handler.samples.empty());
    auto points = arc({0, 0}, 40, 40, 24);
    handler.begin({points[0], 0.5f, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(handler.preview(), std::nullopt);
    for (std::size_t i = 1; i < points.size(); ++i)
        handler.append({points[i], 0.5f, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(handler.pathWorld(), points);
    auto info = handler.preview();
    ASSERT_TRUE(info);
    EXPECT_EQ(info, GestureClassifier(canvasConfig).classifyCircle(points));
    EXPECT_EQ(handler.samples.size(), points.size());
    handler.begin({{5, 5}, 0.5f, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(handler.pathWorld(), std::vector<Point>{Point(5, 5)});
    handler.cancel();
    EXPECT_TRUE(handler.samples.empty());
}
