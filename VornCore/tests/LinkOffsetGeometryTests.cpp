#include "DocumentTestSupport.h"

#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include <cmath>
#include <vector>

namespace vorn {
namespace {

using namespace vorn::testing;

constexpr double offsetEps = 1e-9;

void expectSizeNear(Size a, Size b, double tol = offsetEps) {
    EXPECT_NEAR(a.width, b.width, tol) << a << " vs " << b;
    EXPECT_NEAR(a.height, b.height, tol) << a << " vs " << b;
}

TEST(LinkOffsetGeometryTests, LabelBoundsFollowTheChord) {
    const std::pair<double, double> rows[] = {{100, 2},  {96, 0},    {10, 0},
                                              {288, 96}, {1000, 96}, {std::nan(""), 0}};
    for (auto [chord, parallel] : rows) {
        const LinkOffsetBounds b = LinkOffsetBounds::label(chord);
        EXPECT_EQ(b.parallel, parallel) << chord;
        EXPECT_EQ(b.perpendicular, 56);
    }
    EXPECT_EQ(LinkOffsetBounds::curve(), (LinkOffsetBounds{42, 240}));
    EXPECT_NEAR(LinkOffsetBounds::labelOffsetMaxMagnitude, std::hypot(96, 56), 1e-12);
}

TEST(LinkOffsetGeometryTests, AxisDecomposeAndClamp) {
    EXPECT_FALSE(LinkGeometry::offsetAxis({0, 0}, {0.0005, 0}));
    const auto axis = LinkGeometry::offsetAxis({0, 0}, {0, 10});
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->parallel, (Point{0, 1}));
    EXPECT_EQ(axis->perpendicular, (Point{-1, 0}));
    const auto [p, q] = LinkGeometry::decomposeOffset({3, 4}, *axis);
    EXPECT_EQ(p, 4);
    EXPECT_EQ(q, -3);
    expectSizeNear(LinkGeometry::composeOffset(p, q, *axis), {3, 4});

    const auto horizontal = LinkGeometry::offsetAxis({0, 0}, {1000, 0});
    // A label offset of (200, 200) on a long horizontal chord settles to (96, 56).
    expectSizeNear(LinkGeometry::settledOffset({200, 200}, LinkOffsetBounds::label(1000), horizontal),
                   {96, 56});
    expectSizeNear(LinkGeometry::hardClampOffset({-200, 10}, {42, 240}, *horizontal), {-42, 10});
    // Without an axis both components clamp to the larger bound.
    expectSizeNear(LinkGeometry::settledOffset({200, -200}, LinkOffsetBounds::label(0), std::nullopt),
                   {56, -56});
    expectSizeNear(LinkGeometry::displayOffset({200, -200}, LinkOffsetBounds::label(0), std::nullopt),
                   {56, -56});
    expectSizeNear(LinkGeometry::hardClampOffsetIsotropic({5, -50}, 10), {5, -10});
}

TEST(LinkOffsetGeometryTests, RubberBandPassesAShareOfTheOvershoot) {
    const auto axis = LinkGeometry::offsetAxis({0, 0}, {10, 0});
    ASSERT_TRUE(axis);
    // Rows: component, bound, result.
    const double rows[][3] = {{100, 42, 42 + 0.32 * 56},
                              {-100, 42, -(42 + 0.32 * 56)},
                              {50, 42, 42 + 0.32 * 8},
                              {30, 42, 30},
                              {100, 0, 0},
                              {-42, 42, -42}};
    for (const auto& row : rows) {
        const Size out = LinkGeometry::rubberBandOffset({row[0], 0}, {row[1], 240}, *axis);
        EXPECT_NEAR(out.width, row[2], offsetEps) << row[0] << " / " << row[1];
    }
    expectSizeNear(LinkGeometry::displayOffset({100, 0}, {42, 240}, axis), {42 + 0.32 * 56, 0});
}

TEST(LinkOffsetGeometryTests, ControlPointDragUpdate) {
    expectSizeNear(LinkGeometry::updatedControlPointOffset({10, 10}, {20, -40}, 2, 240), {20, -10});
    expectSizeNear(LinkGeometry::updatedControlPointOffset({10, 10}, {2000, -4000}, 2, 240), {240, -240});
}

LinkCurve horizontalCurve(double length) {
    const Point a{0, 0};
    const Point b{length, 0};
    return LinkCurve::make(a, b, (a + b) / 2, (a + b) / 2, a, b, 0);
}

TEST(LinkOffsetGeometryTests, LabelOriginCentresTextAboveTheAnchor) {
    const LinkCurve curve = horizontalCurve(400);
    // Anchor = pan + zoom * (midpoint + settled offset) = (10 + 2 * (200 + 96), 20 + 2 * 56).
    const Point origin = LinkGeometry::labelOriginScreenPoint(curve, {40, 10}, {500, 100}, 2, {10, 20});
    EXPECT_NEAR(origin.x, 10 + 2 * 296 - 20, offsetEps);
    EXPECT_NEAR(origin.y, 20 + 2 * 56 - 10, offsetEps);
}

TEST(LinkOffsetGeometryTests, LabelHitZone) {
    std::vector<NoteNode> nodes{nodeAt(kNodeID, Rect(0, 0, 100, 60)),
                                nodeAt(kOtherID, Rect(400, 0, 100, 60))};
    Link link = Link::nodeToNode(uuid(kThirdID), uuid(kNodeID), uuid(kOtherID));
    const auto curve = LinkGeometry::worldCurve(link, nodes, {}, {});
    ASSERT_TRUE(curve);
    const Point anchor = curve->midpoint;

    // No label: the empty size centred on the anchor, without padding.
    auto empty =
        LinkGeometry::labelHitZoneScreenFrame(link, nodes, {}, {}, 1, {}, std::nullopt, {5, 5}, {30, 20});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Rect::centered(anchor, {30, 20}));
    auto emptyText =
        LinkGeometry::labelHitZoneScreenFrame(link, nodes, {}, {}, 1, {}, QString(""), {5, 5}, {30, 20});
    EXPECT_EQ(emptyText, empty);

    link.label = "depends on";
    auto atOne =
        LinkGeometry::labelHitZoneScreenFrame(link, nodes, {}, {}, 1, {}, std::nullopt, {5, 3}, {30, 20});
    auto atTwo =
        LinkGeometry::labelHitZoneScreenFrame(link, nodes, {}, {}, 2, {}, std::nullopt, {5, 3}, {30, 20});
    ASSERT_TRUE(atOne && atTwo);
    const Size text = LinkGeometry::measuredLabelTextSize("depends on", 12);
    EXPECT_GT(text.width, 0);
    EXPECT_EQ(text.width, std::round(text.width));
    EXPECT_EQ(*atOne, Rect(anchor.x - text.width / 2 - 5, anchor.y - text.height - 3, text.width + 10,
                           text.height + 6));
    // The font grows with the zoom.
    EXPECT_GT(atTwo->width(), atOne->width() * 1.5);
    // The measurement text overrides the label.
    auto longer = LinkGeometry::labelHitZoneScreenFrame(link, nodes, {}, {}, 1, {},
                                                        QString("depends on much more"), {5, 3}, {});
    ASSERT_TRUE(longer);
    EXPECT_GT(longer->width(), atOne->width());

    // Without a source node there is no zone.
    EXPECT_FALSE(LinkGeometry::labelHitZoneScreenFrame(link, std::span(nodes).subspan(1), {}, {}, 1, {}, {},
                                                       {5, 3}, {30, 20}));
}

} // namespace
} // namespace vorn
