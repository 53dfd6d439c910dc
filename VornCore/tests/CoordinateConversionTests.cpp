#include "VornCore/Canvas/Presentation/CoordinateConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

TEST(CoordinateConversionTests, WorldViewRoundTrips) {
    const Size pan{100, 50};
    EXPECT_EQ(worldPointToScreenPoint({10, 20}, 2, pan), (Point{120, 90}));
    EXPECT_EQ(screenPointToWorldPoint({120, 90}, 2, pan), (Point{10, 20}));
    const Rect world(10, 10, 4, 6);
    EXPECT_EQ(screenRectToWorldRect(worldRectToScreenRect(world, 2, pan), 2, pan), world);
    // A negative size counts as its magnitude; the origin is kept as stored.
    EXPECT_EQ(worldRectToScreenRect(Rect(10, 10, -4, 6), 2, {}), Rect(20, 20, 8, 12));

    double zoom = 2;
    Size offset = pan;
    int zoomReads = 0;
    CoordinateConverter converter(
        [&] {
            ++zoomReads;
            return zoom;
        },
        [&] { return offset; });
    EXPECT_EQ(converter.worldToView({10, 20}), (Point{120, 90}));
    EXPECT_EQ(converter.viewToWorld({120, 90}), (Point{10, 20}));
    EXPECT_EQ(converter.viewToWorldRect(converter.worldToViewRect(world)), world);
    EXPECT_EQ(zoomReads, 4);
    // The converter reads the viewport of the moment.
    zoom = 1;
    offset = {};
    EXPECT_EQ(converter.worldToView({10, 20}), (Point{10, 20}));
    CoordinateConverter copy = converter;
    zoom = 3;
    EXPECT_EQ(copy.worldToView({1, 1}), (Point{3, 3}));
}

TEST(CoordinateConversionTests, ZeroZoomIsGuardedOnlyWhereTheConventionSays) {
    CoordinateConverter converter([] { return 0.0; }, [] { return Size{}; });
    EXPECT_EQ(converter.worldToView({1, 1}), (Point{0.0001, 0.0001}));
    EXPECT_EQ(converter.viewToWorld({1, 0}), (Point{10000, 0}));
    const Point unguarded = screenPointToWorldPoint({1, 0}, 0, {});
    EXPECT_TRUE(std::isinf(unguarded.x));
    EXPECT_TRUE(std::isnan(unguarded.y));
    CoordinateConverter nanZoom([] { return std::nan(""); }, [] { return Size{}; });
    EXPECT_TRUE(std::isnan(nanZoom.worldToView({1, 1}).x));
    EXPECT_EQ(contentPointToWorldPoint({1, 2}, 0), (Point{10000, 20000}));
    EXPECT_EQ(contentRectToWorldRect(Rect(2, 4, -2, 4), 2), Rect(1, 2, 1, 2));
}

TEST(CoordinateConversionTests, VisibleWorldRect) {
    EXPECT_EQ(visibleWorldRect(2, {100, 100}, {800, 600}, 0), Rect(-50, -50, 400, 300));
    EXPECT_EQ(visibleWorldRect(2, {100, 100}, {800, 600}, 10), Rect(-55, -55, 410, 310));
    EXPECT_TRUE(visibleWorldRect(0, {}, {800, 600}, 0).isInfinite());
    EXPECT_TRUE(visibleWorldRect(-1, {}, {800, 600}, 0).isInfinite());
    EXPECT_TRUE(visibleWorldRect(std::nan(""), {}, {800, 600}, 0).isInfinite());
    EXPECT_TRUE(visibleWorldRect(1, {}, {0.5, 600}, 0).isInfinite());

    EXPECT_TRUE(isWorldRectVisible(Rect(1e9, 1e9, 1, 1), 0, {}, {0, 0}, 0));
    EXPECT_TRUE(isWorldRectVisible(Rect(10, 10, 5, 5), 1, {}, {100, 100}, 0));
    EXPECT_FALSE(isWorldRectVisible(Rect(120, 10, 5, 5), 1, {}, {100, 100}, 0));
    EXPECT_TRUE(isWorldRectVisible(Rect(105, 10, 5, 5), 1, {}, {100, 100}, 10));
    // Touching the viewport's edge counts as visible.
    EXPECT_TRUE(isWorldRectVisible(Rect(100, 10, 5, 5), 1, {}, {100, 100}, 0));
}

TEST(CoordinateConversionTests, ContentSpaceAndTransforms) {
    EXPECT_EQ(contentPointToViewportPoint({10, 10}, {3, 4}), (Point{7, 6}));
    EXPECT_EQ(viewportPointToContentPoint({7, 6}, {3, 4}), (Point{10, 10}));
    EXPECT_EQ(contentOffsetCenteringInfiniteCanvas(25000, {1000, 800}), (Point{24500, 24600}));
    EXPECT_EQ(contentOffsetCenteringWorldPoint({100, 100}, {200, 100}, 2), (Point{100, 150}));
    EXPECT_EQ(boundsCentered({50, 50}, {20, 10}), Rect(40, 45, 20, 10));
    EXPECT_EQ(scalePoint({10, 4}, 2), (Point{5, 2}));
    const AffineTransform t = worldToViewportTransform(2, {100, 50});
    EXPECT_EQ(t, (AffineTransform{2, 0, 0, 2, 100, 50}));
    EXPECT_EQ(t.apply({10, 20}), worldPointToScreenPoint({10, 20}, 2, {100, 50}));
    EXPECT_EQ(panOnlyWorldHostTransform({5, 6}), (AffineTransform{1, 0, 0, 1, 5, 6}));
}

TEST(CoordinateConversionTests, ViewportSizePrefersScreenThenViewThenFallback) {
    const Size fallback{1024, 768};
    EXPECT_EQ(viewportSize(std::nullopt, fallback), fallback);
    EXPECT_EQ(viewportSize(ViewportViewInfo{std::nullopt, {0, 0}}, fallback), fallback);
    EXPECT_EQ(viewportSize(ViewportViewInfo{std::nullopt, {300, 200}}, fallback), (Size{300, 200}));
    EXPECT_EQ(viewportSize(ViewportViewInfo{Size{1920, 1080}, {300, 200}}, fallback), (Size{1920, 1080}));
    EXPECT_EQ(viewportSize(ViewportViewInfo{Size{0, 1080}, {300, 0}}, fallback), fallback);
}

} // namespace
} // namespace vorn
