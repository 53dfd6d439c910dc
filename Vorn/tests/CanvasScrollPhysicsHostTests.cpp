// The scroll physics host on a clock the tests advance: silent resizes,
// syncs and recentring, reported scrolls and zooms, and fling deceleration.

#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using Host = CanvasScrollPhysicsHost;
using Activity = Host::Activity;

struct CanvasScrollPhysicsHostTests : ::testing::Test {
    std::int64_t nowMs = 1000;
    Host host{nullptr, [this] { return nowMs; }};
    std::vector<Host::Output> outputs;

    CanvasScrollPhysicsHostTests() {
        host.outputHandler = [this](const Host::Output& o) { outputs.push_back(o); };
        host.resize(1600, 1000);
        host.layoutSubviews();
    }

    std::vector<Size> pans() const {
        std::vector<Size> result;
        for (const auto& o : outputs)
            if (const auto* pan = o.as<Host::Output::Pan>())
                result.push_back(pan->delta);
        return result;
    }
    std::vector<Activity> activities() const {
        std::vector<Activity> result;
        for (const auto& o : outputs)
            if (const auto* a = o.as<Activity>())
                result.push_back(*a);
        return result;
    }
};

TEST_F(CanvasScrollPhysicsHostTests, TheSurfaceIsLargeAndCentredAndResizingReportsNothing) {
    EXPECT_EQ(host.zoomSurfaceSide(), 100000);
    EXPECT_EQ(host.contentSize(), (Size{100000, 100000}));
    EXPECT_EQ(host.contentOffset(), (Point{49200, 49500}));
    EXPECT_EQ(host.viewportSize(), (Size{1600, 1000}));

    host.resize(1200, 800);
    host.layoutSubviews();
    host.resize(11000, 900); // wider than 10000 points: a larger surface
    host.layoutSubviews();
    EXPECT_EQ(host.zoomSurfaceSide(), 110000);
    EXPECT_TRUE(outputs.empty());
    EXPECT_FALSE(host.isSynchronizingViewport());
}

TEST_F(CanvasScrollPhysicsHostTests, SyncingMovesTheContentAgainstThePanWithoutReports) {
    const Point start = host.contentOffset();
    EXPECT_EQ(host.syncViewport(1, {}), start);
    host.syncViewport(1, {30, -20});
    EXPECT_EQ(host.contentOffset(), (start - Point{30, -20}));
    EXPECT_EQ(host.logicalPanOffset(), (Point{30, -20}));
    host.syncViewport(7, {30, -20}); // clamped
    EXPECT_EQ(host.zoomScale(), 5);
    EXPECT_EQ(host.lastZoomScale(), 5);
    EXPECT_TRUE(outputs.empty());

    // A sync far outside the content recentres.
    host.syncViewport(1, {0, 0});
    host.syncViewport(1, {900000, 0});
    EXPECT_EQ(host.contentOffset(), (Point{49200, 49500}));
    EXPECT_EQ(host.logicalPanOffset(), (Point{900000, 0}));
    EXPECT_TRUE(outputs.empty());
}

TEST_F(CanvasScrollPhysicsHostTests, AScrollIsReportedAsAPanAndRecentredNearTheEdge) {
    host.handleScroll(Size{12, -5}, Qt::NoScrollPhase);
    EXPECT_EQ(pans(), (std::vector<Size>{{12, -5}}));
    EXPECT_EQ(host.logicalPanOffset(), (Point{12, -5}));

    outputs.clear();
    // Down to within the margin of the top edge: one pan, then a silent recentre.
    host.beginDragging();
    host.dragBy(Size{0, 45000});
    EXPECT_EQ(pans(), (std::vector<Size>{{0, 45000}}));
    EXPECT_EQ(host.contentOffset(), (Point{49200, 49500}));
    EXPECT_EQ(host.lastContentOffset(), host.contentOffset());
    // The next step reports only its own movement.
    outputs.clear();
    host.dragBy(Size{0, 3});
    EXPECT_EQ(pans(), (std::vector<Size>{{0, 3}}));
}

TEST_F(CanvasScrollPhysicsHostTests, PinchesReportZoomsAboveTheThresholdWithActivity) {
    host.beginZooming({800, 500});
    host.zoomBy(1.0000005, {800, 500});
    EXPECT_EQ(activities(), (std::vector<Activity>{{false, false, true}}));
    outputs.clear();
    host.zoomBy(2, {800, 500});
    ASSERT_EQ(outputs.size(), 2u);
    const auto* zoom = outputs[0].as<Host::Output::Zoom>();
    ASSERT_NE(zoom, nullptr);
    EXPECT_NEAR(zoom->scale, 2, 1e-5);
    EXPECT_EQ(zoom->anchor, (Point{800, 500}));
    EXPECT_EQ(activities(), (std::vector<Activity>{{false, false, true}}));
    EXPECT_TRUE(pans().empty()); // the offset change of a zoom is not a pan
    host.zoomBy(100, {0, 0});
    EXPECT_EQ(host.zoomScale(), 5);
    outputs.clear();
    host.endZooming();
    EXPECT_EQ(activities(), (std::vector<Activity>{{false, false, false}}));
}

TEST_F(CanvasScrollPhysicsHostTests, AFlingDeceleratesToAStopOnTheClock) {
    host.handleScroll(Size{0, 0}, Qt::ScrollBegin);
    for (int i = 0; i < 4; ++i) {
        nowMs += 16;
        host.handleScroll(Size{0, 10}, Qt::ScrollUpdate);
    }
    outputs.clear();
    host.handleScroll(Size{0, 0}, Qt::ScrollEnd);
    EXPECT_EQ(activities(), (std::vector<Activity>{{false, true, false}}));
    EXPECT_TRUE(host.isDecelerating());

    outputs.clear();
    double travelled = 0;
    double previousStep = 1e9;
    int frames = 0;
    while (host.isDecelerating() && frames < 1000) {
        nowMs += 16;
        host.tick();
        ++frames;
    }
    for (const Size& step : pans()) {
        EXPECT_EQ(step.width, 0);
        EXPECT_GT(step.height, 0); // onward, in the direction of the fling
        EXPECT_LE(step.height, previousStep);
        previousStep = step.height;
        travelled += step.height;
    }
    // 40 points between the first and the last step, 48 ms apart, slowing by
    // 0.998 per ms down to 0.02 points/ms.
    const double expected = (40.0 / 48 - 0.02) / -std::log(Host::decelerationRatePerMs);
    EXPECT_NEAR(travelled, expected, 5);
    EXPECT_FALSE(host.isDecelerating());
    EXPECT_EQ(activities().back(), (Activity{false, false, false}));
    EXPECT_EQ(host.logicalPanOffset().y, 40 + travelled);
}

TEST_F(CanvasScrollPhysicsHostTests, ASlowDragEndsWithoutDecelerationAndATouchStopsOne) {
    host.beginDragging();
    host.dragBy(Size{1, 0});
    nowMs += 90;
    outputs.clear();
    host.endDragging();
    EXPECT_EQ(activities(), (std::vector<Activity>{{false, false, false}}));

    host.beginDragging();
    host.dragBy(Size{50, 0});
    nowMs += 16;
    host.endDragging();
    ASSERT_TRUE(host.isDecelerating());
    outputs.clear();
    host.beginDragging();
    EXPECT_FALSE(host.isDecelerating());
    EXPECT_EQ(activities(), (std::vector<Activity>{{false, false, false}, {true, false, false}}));
}

} // namespace
} // namespace vorn
