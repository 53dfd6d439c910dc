#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Canvas/Presentation/VisibleCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Records every published store, in order, and checks each is announced.
struct ViewportStoreRecorder {
    std::vector<std::string> events;
    int willChange = 0;

    explicit ViewportStoreRecorder(ViewportState& v) {
        QObject::connect(&v, &ViewportState::objectWillChange, [this] { ++willChange; });
        auto add = [this](const char* name) { return [this, name](auto) { events.push_back(name); }; };
        QObject::connect(&v, &ViewportState::panOffsetChanged, add("pan"));
        QObject::connect(&v, &ViewportState::lastPanOffsetChanged, add("lastPan"));
        QObject::connect(&v, &ViewportState::canvasViewportSizeChanged, add("size"));
        QObject::connect(&v, &ViewportState::zoomScaleChanged, add("zoom"));
        QObject::connect(&v, &ViewportState::layoutZoomScaleChanged, add("layoutZoom"));
        QObject::connect(&v, &ViewportState::lastZoomScaleChanged, add("lastZoom"));
    }
    std::vector<std::string> take() {
        EXPECT_EQ(willChange, int(events.size()));
        willChange = 0;
        return std::exchange(events, {});
    }
};

using Events = std::vector<std::string>;

TEST(ViewportStateTests, ZoomClampsAndSkipsEqualValues) {
    ViewportState v;
    ViewportStoreRecorder r(v);
    v.setZoomScale(10);
    EXPECT_EQ(v.zoomScale(), 5);
    EXPECT_EQ(v.layoutZoomScale(), 5);
    EXPECT_EQ(r.take(), (Events{"zoom", "layoutZoom"}));
    v.setZoomScale(0.1);
    EXPECT_EQ(v.getZoomScale(), 0.4);
    r.take();
    v.setZoomScale(0.4);
    EXPECT_EQ(r.take(), Events{});
    // Non-finite scales are ignored rather than stored.
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        v.setZoomScale(bad);
    EXPECT_EQ(v.zoomScale(), 0.4);
    EXPECT_EQ(r.take(), Events{});
}

TEST(ViewportStateTests, PinchFreezesLayoutZoom) {
    ViewportState v;
    ViewportStoreRecorder r(v);
    v.beginZoomGesture();
    EXPECT_TRUE(v.isZoomGestureActive());
    v.setZoomScale(2);
    EXPECT_EQ(v.zoomScale(), 2);
    EXPECT_EQ(v.layoutZoomScale(), 1);
    EXPECT_EQ(r.take(), (Events{"zoom"}));
    v.endZoomGesture();
    EXPECT_EQ(v.layoutZoomScale(), 2);
    EXPECT_EQ(r.take(), (Events{"layoutZoom"}));
    v.endZoomGesture();
    EXPECT_EQ(r.take(), Events{});
}

TEST(ViewportStateTests, PanLastValuesAndReset) {
    ViewportState v;
    ViewportStoreRecorder r(v);
    v.setPanOffset({});
    EXPECT_EQ(r.take(), Events{});
    v.setPanOffset({0, 3});
    EXPECT_EQ(r.take(), (Events{"pan"}));
    v.updateLastPanOffset();
    v.updateLastPanOffset();
    v.updateLastZoomScale();
    EXPECT_EQ(v.getLastPanOffset(), (Size{0, 3}));
    EXPECT_EQ(v.getLastZoomScale(), 1);
    EXPECT_EQ(r.take(), (Events{"lastPan", "lastPan", "lastZoom"}));
    v.setCanvasViewportSize({});
    EXPECT_EQ(r.take(), (Events{"size"}));

    ViewportState fresh;
    ViewportStoreRecorder f(fresh);
    fresh.beginZoomGesture();
    fresh.resetPanAndZoom();
    EXPECT_FALSE(fresh.isZoomGestureActive());
    EXPECT_EQ(f.take(), (Events{"pan", "lastPan", "zoom", "layoutZoom", "lastZoom"}));
}

TEST(ViewportStateTests, ViewportCenterWorld) {
    ViewportState v;
    EXPECT_EQ(v.viewportCenterWorld({1024, 768}), (Point{512, 384}));
    v.setCanvasViewportSize({800, 0});
    EXPECT_EQ(v.viewportCenterWorld({1024, 768}), (Point{25000, 25000}));
    v.setCanvasViewportSize({800, 600});
    v.setZoomScale(2);
    v.setPanOffset({-100, -50});
    EXPECT_EQ(v.viewportCenterWorld({1024, 768}), (Point{250, 175}));
}

TEST(ViewportStateTests, VisibleCanvasRectAndCentering) {
    const VisibleCanvas canvas{{1000, 800}, 200, 300, 50};
    EXPECT_EQ(canvas.rect(), Rect(200, 50, 500, 750));
    EXPECT_EQ((VisibleCanvas{{1000, 800}, 700, 400, 0}).rect().width(), 0);
    EXPECT_EQ((VisibleCanvas{{std::nan(""), 800}, 0, 0, 0}).rect().width(), 0);
    EXPECT_EQ(canvas.panCentering({100, 100}, 2), (Size{450 - 200, 425 - 200}));
}

TEST(ViewportStateTests, FittedViewport) {
    const VisibleCanvas canvas{{1000, 800}, 0, 0, 0};
    auto small = canvas.fittedViewport(Rect(0, 0, 100, 100), 20);
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, (FittedViewport{1, {450, 350}, true}));
    auto huge = canvas.fittedViewport(Rect(0, 0, 20000, 16000), 20);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->zoomScale, 0.4);
    EXPECT_FALSE(huge->fits);
    auto exact = canvas.fittedViewport(Rect(0, 0, 1920, 1520), 20);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->zoomScale, 0.5);
    EXPECT_TRUE(exact->fits);
    EXPECT_FALSE(canvas.fittedViewport(Rect(0, 0, 10, 10), -1));
    EXPECT_FALSE(canvas.fittedViewport(Rect(0, 0, 10, 10), std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(canvas.fittedViewport(Rect(0, 0, 10, 10), 600));
    EXPECT_FALSE((VisibleCanvas{{}, 0, 0, 0}).fittedViewport(Rect(0, 0, 10, 10), 0));
    EXPECT_FALSE(canvas.fittedViewport(Rect::null(), 0));
    EXPECT_FALSE(canvas.fittedViewport(Rect::infinite(), 0));
}

TEST(ViewportStateTests, RevealPan) {
    const VisibleCanvas canvas{{1000, 800}, 100, 300, 0};
    EXPECT_FALSE((VisibleCanvas{{1000, 800}, 100, 0, 0}).revealPan(Rect(900, 0, 50, 50), 1, {}));
    // Exactly half hidden stays.
    EXPECT_FALSE(canvas.revealPan(Rect(650, 0, 100, 50), 1, {}));
    // Fully hidden: right edge to 24 points left of the inset.
    EXPECT_EQ(canvas.revealPan(Rect(800, 0, 100, 50), 1, {5, 7}), (Size{5 + (676 - 905), 7}));
    // Too wide to fit: left edges align with the leading inset instead.
    EXPECT_EQ(canvas.revealPan(Rect(700, 0, 580, 50), 1, {}), (Size{100 - 700, 0}));
    EXPECT_FALSE(canvas.revealPan(Rect(800, 0, 0, 50), 1, {}));
}

TEST(ViewportStateTests, WorldRenderWindowPolicy) {
    const WorldRenderWindowPolicy policy(400, 200);
    auto first = policy.replacementWindow(std::nullopt, 1, {}, {800, 600}, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Rect(-400, -400, 1600, 1400));
    EXPECT_FALSE(policy.replacementWindow(first, 1, {-150, 0}, {800, 600}, false));
    EXPECT_TRUE(policy.replacementWindow(first, 1, {}, {800, 600}, true));
    auto moved = policy.replacementWindow(first, 1, {-250, 0}, {800, 600}, false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, Rect(-150, -400, 1600, 1400));
    EXPECT_EQ(*policy.replacementWindow(std::nullopt, 2, {100, 0}, {800, 600}, false),
              Rect(-250, -200, 800, 700));
    EXPECT_FALSE(policy.replacementWindow(std::nullopt, 0, {}, {800, 600}, true));
    EXPECT_FALSE(policy.replacementWindow(std::nullopt, 1, {}, {0.5, 600}, true));
}

} // namespace
} // namespace vorn
