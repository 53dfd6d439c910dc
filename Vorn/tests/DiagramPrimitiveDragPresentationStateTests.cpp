// Moving, re-aiming and resizing diagram primitives before anything is stored.

#include "Vorn/Canvas/Presentation/DiagramPrimitiveDragPresentationState.h"

#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vorn {
namespace {

DiagramPrimitive primitiveDragLine(Point start, Point end) {
    return DiagramPrimitive::line(QUuid::createUuid(), start.x, start.y, end.x, end.y, std::nullopt,
                                  std::nullopt, LineStyle::solid, 2, ArrowheadStyle::none, false, false,
                                  std::nullopt);
}

DiagramPrimitive primitiveDragGroup(const Rect& r) {
    return DiagramPrimitive::group(QStringLiteral("G"), r.origin.x, r.origin.y, r.size.width, r.size.height,
                                   std::nullopt, LineStyle::solid, 1, 0.1);
}

Point primitiveDragPolar(double length, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    return {length * std::cos(radians), length * std::sin(radians)};
}

TEST(DiagramPrimitiveDragPresentationStateTests, TranslationFollowsDeltasOnlyOnceBegun) {
    DiagramPrimitiveDragPresentationState drag;
    const DiagramPrimitive line = primitiveDragLine({0, 0}, {10, 10});
    const DiagramPrimitive group = primitiveDragGroup({5, 5, 20, 20});

    drag.applyTranslateWorldDelta(Point{3, 4});
    EXPECT_EQ(drag.worldOffset(), (Point{0, 0}));
    EXPECT_FALSE(drag.takeTranslateResult());

    drag.beginTranslate(line.id);
    EXPECT_EQ(drag.primitiveForDisplay(line), line); // moving, but by nothing yet
    drag.applyTranslateWorldDelta(Point{3, 4});
    drag.applyTranslateWorldDelta(Point{1, -1});
    const DiagramPrimitive shown = drag.primitiveForDisplay(line);
    EXPECT_EQ(shown.startPoint, (Point{4, 3}));
    EXPECT_EQ(shown.endPoint, (Point{14, 13}));
    EXPECT_EQ(shown.bounds.origin, (Point{line.bounds.origin.x + 4, line.bounds.origin.y + 3}));
    EXPECT_EQ(drag.primitiveForDisplay(group), group); // not being moved

    const auto result = drag.takeTranslateResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first, QSet<QUuid>{line.id});
    EXPECT_EQ(result->second, (Point{4, 3}));
    EXPECT_TRUE(drag.translatingIDs().isEmpty());
    EXPECT_EQ(drag.worldOffset(), (Point{0, 0}));
    EXPECT_FALSE(drag.takeTranslateResult());

    drag.beginTranslate(group.id);
    drag.applyTranslateWorldDelta(Point{2, 2});
    const DiagramPrimitive movedGroup = drag.primitiveForDisplay(group);
    EXPECT_EQ(movedGroup.bounds, (Rect{7, 7, 20, 20}));
    EXPECT_FALSE(movedGroup.startPoint);
    drag.cancelTranslate();
    EXPECT_EQ(drag.primitiveForDisplay(group), group);
}

TEST(DiagramPrimitiveDragPresentationStateTests, DraggedLineEndSnapsWithinFourDegrees) {
    const DiagramPrimitive line = primitiveDragLine({0, 0}, {100, 0});
    struct Case {
        double degrees;
        Point expected;
    };
    const Case cases[] = {
        {3.9, {100, 0}},                   // turned onto the horizontal, length kept
        {5, primitiveDragPolar(100, 5)},   // left where the pointer is
        {87, {0, 100}},                    // 3 degrees off the vertical
        {-176.5, {-100, 0}},               // behind the fixed end
        {45, primitiveDragPolar(100, 45)}, // far from both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        DiagramPrimitiveDragPresentationState drag;
        drag.beginEndpointDrag(line);
        drag.updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::end, std::nullopt,
                                primitiveDragPolar(100, c.degrees));
        ASSERT_TRUE(drag.endpointWorking());
        const auto [start, end] = DiagramPrimitiveGeometry::segmentEndpoints(*drag.endpointWorking());
        EXPECT_EQ(start, (Point{0, 0}));
        EXPECT_NEAR(end.x, c.expected.x, 1e-9);
        EXPECT_NEAR(end.y, c.expected.y, 1e-9);
        EXPECT_FALSE(drag.endpointDropNodeID());
    }

    // The start end, snapped against the end point.
    DiagramPrimitiveDragPresentationState drag;
    drag.beginEndpointDrag(line);
    drag.updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::start, std::nullopt, Point{101, 60});
    const double length = std::hypot(1.0, 60.0);
    EXPECT_EQ(drag.endpointWorking()->startPoint, (Point{100, length}));
    EXPECT_EQ(drag.endpointWorking()->endPoint, (Point{100, 0}));
    EXPECT_EQ(drag.endpointWorking()->bounds, (Rect{100, 0, 1, length})); // never thinner than 1
}

TEST(DiagramPrimitiveDragPresentationStateTests, UpdatesForAnotherPrimitiveOrWithoutDragChangeNothing) {
    const DiagramPrimitive line = primitiveDragLine({0, 0}, {100, 0});
    DiagramPrimitiveDragPresentationState drag;
    drag.updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::end, std::nullopt, Point{50, 50});
    EXPECT_FALSE(drag.endpointWorking());

    drag.beginEndpointDrag(line);
    drag.updateEndpointDrag(QUuid::createUuid(), DiagramPrimitiveEndpointRole::end, std::nullopt,
                            Point{50, 50});
    EXPECT_EQ(drag.endpointWorking(), line);
    EXPECT_EQ(drag.primitiveForDisplay(line), line);
}

TEST(DiagramPrimitiveDragPresentationStateTests, LineEndOverANodeSitsOnItsPaddedEdge) {
    const DiagramPrimitive line = primitiveDragLine({0, 0}, {100, 0});
    const NoteNode node =
        NoteNode::make(QUuid::createUuid(), QStringLiteral("N"), Rect{250, -30, 100, 60}, Point{300, 0});
    DiagramPrimitiveDragPresentationState drag;
    drag.beginEndpointDrag(line);
    drag.updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::end, node, Point{300, 10});
    ASSERT_TRUE(drag.endpointWorking());
    EXPECT_EQ(drag.endpointDropNodeID(), node.id);
    const Point end = *drag.endpointWorking()->endPoint;
    // On the chord toward the fixed end, outside the node's left edge by the padding or a little more.
    EXPECT_NEAR(end.y, 0, 1e-9);
    EXPECT_LE(end.x, 250 - 8);
    EXPECT_GT(end.x, 250 - 30);
    EXPECT_EQ(drag.endpointWorking()->startPoint, (Point{0, 0}));
    EXPECT_EQ(drag.primitiveForDisplay(line), *drag.endpointWorking());

    // Moving off the node forgets it again.
    drag.updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::end, std::nullopt, Point{150, 70});
    EXPECT_FALSE(drag.endpointDropNodeID());
    EXPECT_EQ(drag.endpointWorking()->endPoint, (Point{150, 70}));

    const auto result = drag.takeEndpointResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->endPoint, (Point{150, 70}));
    EXPECT_FALSE(drag.endpointPrimitiveID());
    EXPECT_FALSE(drag.endpointWorking());
    EXPECT_FALSE(drag.takeEndpointResult());
}

TEST(DiagramPrimitiveDragPresentationStateTests, ResizeMovesTheHandleAndKeepsTheOppositeEdgeAtTheMinimum) {
    using H = CanvasInputResizeHandle;
    const Rect start{0, 0, 200, 100};
    struct Case {
        H handle;
        Point delta;
        Rect expected;
    };
    const Case cases[] = {
        {H::topLeft, {10, 10}, {10, 10, 190, 90}},
        {H::top, {5, -20}, {0, -20, 200, 120}},
        {H::topRight, {10, 10}, {0, 10, 210, 90}},
        {H::right, {-30, 99}, {0, 0, 170, 100}},
        {H::bottomRight, {10, 10}, {0, 0, 210, 110}},
        {H::bottom, {99, 15}, {0, 0, 200, 115}},
        {H::bottomLeft, {10, 10}, {10, 0, 190, 110}},
        {H::left, {-10, 40}, {-10, 0, 210, 100}},
        // Past the opposite edge: the minimum side, the opposite edge unmoved.
        {H::left, {300, 0}, {120, 0, 80, 100}},
        {H::right, {-300, 0}, {0, 0, 80, 100}},
        {H::top, {0, 300}, {0, 20, 200, 80}},
        {H::bottom, {0, -300}, {0, 0, 200, 80}},
        {H::topLeft, {500, 500}, {120, 20, 80, 80}},
        {H::bottomRight, {-500, -500}, {0, 0, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        DiagramPrimitiveDragPresentationState drag;
        const DiagramPrimitive group = primitiveDragGroup(start);
        drag.beginResize(group);
        drag.applyResizeWorldDelta(c.handle, c.delta, 80);
        ASSERT_TRUE(drag.resizeWorking());
        EXPECT_EQ(drag.resizeWorking()->bounds, c.expected);
        EXPECT_EQ(drag.primitiveForDisplay(group).bounds, c.expected);
    }
}

TEST(DiagramPrimitiveDragPresentationStateTests, ResizeOfALineLeavesItsPointsAndTakesOnce) {
    DiagramPrimitiveDragPresentationState drag;
    drag.applyResizeWorldDelta(CanvasInputResizeHandle::right, Point{10, 0}, 80); // nothing to resize
    EXPECT_FALSE(drag.takeResizeResult());

    const DiagramPrimitive line = primitiveDragLine({0, 0}, {100, 100});
    drag.beginResize(line);
    drag.applyResizeWorldDelta(CanvasInputResizeHandle::bottomRight, Point{20, 20}, 80);
    drag.applyResizeWorldDelta(CanvasInputResizeHandle::bottomRight, Point{5, 0}, 80);
    const auto result = drag.takeResizeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bounds.size, (Size{125, 120}));
    EXPECT_EQ(result->startPoint, line.startPoint);
    EXPECT_EQ(result->endPoint, line.endPoint);
    EXPECT_FALSE(drag.resizePrimitiveID());
    EXPECT_FALSE(drag.takeResizeResult());
}

TEST(DiagramPrimitiveDragPresentationStateTests, DisplayPrefersResizeThenEndpointThenTranslation) {
    const DiagramPrimitive line = primitiveDragLine({0, 0}, {100, 0});
    DiagramPrimitiveDragPresentationState drag;
    drag.beginTranslate(line.id);
    drag.applyTranslateWorldDelta(Point{1000, 0});
    drag.beginEndpointDrag(line);
    drag.updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::end, std::nullopt, Point{100, 50});
    EXPECT_EQ(drag.primitiveForDisplay(line).endPoint, (Point{100, 50}));
    drag.beginResize(line);
    drag.applyResizeWorldDelta(CanvasInputResizeHandle::right, Point{7, 0}, 0);
    EXPECT_EQ(drag.primitiveForDisplay(line), *drag.resizeWorking());
    drag.cancelResize();
    drag.cancelEndpointDrag();
    EXPECT_EQ(drag.primitiveForDisplay(line).startPoint, (Point{1000, 0}));
}

} // namespace
} // namespace vorn
