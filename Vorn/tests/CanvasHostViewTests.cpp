// The canvas host: viewport size reports that keep the centre fixed, a
// pending restore taken at the first size, animated pans that give way to
// other viewport writes, and presses left to the handwriting controls.

#include "Vorn/Window/CanvasHostView.h"

#include "CanvasStateServicesTestSupport.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct CanvasHostViewFixture : ::testing::Test {
    CanvasState state{vorn::testing::canvasStateServices()};
    PostHogAnalyticsService analytics;
    CanvasHostView host{std::make_shared<CanvasGestureCoordinator>(CanvasInputContext{}), analytics};
    double clock = 0;

    void SetUp() override {
        host.canvasState = &state;
        host.scrollAnimator().setMediaClock([this] { return clock; });
    }
    void resize(int w, int h) {
        host.resize(w, h);
        host.syncViewportSize();
    }
    Point pan() const { return state.metalRuntime().panOffset(); }
};

TEST_F(CanvasHostViewFixture, AResizeKeepsTheWorldPointAtTheCentreAndTheFirstSizeMovesNothing) {
    state.metalRuntime().setViewport(2, {100, 50});
    resize(1000, 800);
    EXPECT_EQ(pan(), (Point{100, 50})); // the first size
    EXPECT_EQ(state.viewport().canvasViewportSize(), (Size{1000, 800}));
    resize(1200, 800);
    EXPECT_DOUBLE_EQ(state.metalRuntime().zoomScale(), 2);
    EXPECT_EQ(pan(), (Point{200, 50}));
    resize(0, 800); // empty bounds are not reported
    EXPECT_EQ(host.viewportSize(), (Size{1200, 800}));
}

TEST_F(CanvasHostViewFixture, APendingRestoreIsAppliedAtTheFirstSizeInsteadOfRecentring) {
    state.requests().setPendingViewportRestore(CanvasViewportSnapshot(1.5, std::nullopt, -40, 30));
    resize(800, 600);
    ASSERT_FALSE(state.requests().pendingViewportRestore());
    EXPECT_DOUBLE_EQ(state.metalRuntime().zoomScale(), 1.5);
}

TEST_F(CanvasHostViewFixture, AnAnimatedPanSettlesOnTheTargetAndGivesWayToAUserPan) {
    resize(800, 600);
    host.animatePan({500, 0}, 1);
    ASSERT_TRUE(host.scrollAnimator().isTicking());
    int ticks = 0;
    while (host.scrollAnimator().isTicking() && ticks < 100) {
        clock += 0.02;
        host.scrollAnimator().tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(pan(), (Point{500, 0}));

    host.animatePan({0, 0}, 1);
    clock += 0.02;
    host.scrollAnimator().tick();
    const Point midway = pan();
    state.metalRuntime().setViewport(1, {midway.x + 7, 0}); // the user pans
    clock += 0.02;
    host.scrollAnimator().tick();
    EXPECT_FALSE(host.scrollAnimator().isTicking());
    EXPECT_EQ(pan(), (Point{midway.x + 7, 0}));
}

TEST_F(CanvasHostViewFixture, PressesOnHandwritingControlsAreLeftToThem) {
    host.writingControlRects = [] { return std::vector<Rect>{Rect(100, 100, 40, 20)}; };
    EXPECT_FALSE(host.takesPress({110, 110}));
    EXPECT_TRUE(host.takesPress({140, 110})); // just outside (half-open)
    EXPECT_TRUE(host.takesPress({10, 10}));
}

} // namespace
} // namespace vorn
