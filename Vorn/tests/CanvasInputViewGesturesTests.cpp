#include "CanvasInputViewTestSupport.h"

#include "VornCore/Canvas/Input/CanvasInputEffect.h"

#include <QNativeGestureEvent>
#include <QtGui/qtestsupport_gui.h>
#include <QtTest/QTest>

namespace vorn {
namespace {

using testing::CanvasInputViewFixture;
using P = CanvasInputPresentationEvent;
using E = CanvasInputEffect;
using S = CanvasInputState;
using H = CanvasInputResizeHandle;
using Strings = std::vector<std::string>;

class CanvasInputViewGestures : public CanvasInputViewFixture {
protected:
    void nativeGesture(Qt::NativeGestureType type, QPointF at, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view->mapToGlobal(at), value, QPointF(), 0);
        QCoreApplication::sendEvent(view, &e);
    }
    // Touches need the window system path: the host is shown.
    QPointingDevice* touchScreen() {
        static QPointingDevice* device = QTest::createTouchDevice();
        if (!host.isVisible()) {
            host.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        }
        return device;
    }
};

TEST_F(CanvasInputViewGestures, DragOnASelectedNodesHandleResizesIt) {
    const QUuid node = QUuid::createUuid();
    view->nodeFrames = {{node, Rect{200, 200, 100, 80}}};
    view->selectedNodeIDsForResize = {node};
    press({300, 280});
    drag({306, 284});
    drag({310, 290});
    release({310, 290});

    const auto target = CanvasInputResizeTarget::node(node, H::bottomRight, NodeResizePart::block);
    EXPECT_EQ(presentationNames(), (Strings{"resizeBegan", "resizeChanged", "resizeEnded"}));
    EXPECT_EQ(presented<P::ResizeBegan>()[0], (P::ResizeBegan{target, {300, 280}}));
    EXPECT_EQ(presented<P::ResizeChanged>()[0], (P::ResizeChanged{target, {4, 6}, {310, 290}}));
    EXPECT_EQ(presented<P::ResizeEnded>()[0], (P::ResizeEnded{target, {310, 290}}));
    EXPECT_EQ(events,
              (Strings{"pointerBegan", "resizeDragThresholdCrossed", "pointerEnded", "pointerEnded"}));
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
}

TEST_F(CanvasInputViewGestures, DragOnANodeMovesItWithViewportDeltas) {
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    press({50, 50});
    drag({54, 50});
    drag({60, 57});
    release({60, 57});
    const auto target = DragTarget::node(node);
    EXPECT_EQ(presentationNames(), (Strings{"dragBegan", "dragChanged", "dragEnded"}));
    EXPECT_EQ(presented<P::DragBegan>()[0], (P::DragBegan{target, {54, 50}}));
    EXPECT_EQ(presented<P::DragChanged>()[0], (P::DragChanged{target, {6, 7}, {60, 57}}));
    EXPECT_EQ(presented<P::DragEnded>()[0], (P::DragEnded{target, {60, 57}}));
    EXPECT_EQ(effects<E::SelectNode>().size(), 1u);
    // The pan reported the contact; the release does not report it again.
    EXPECT_EQ(count("pointerEnded"), 1);
    EXPECT_FALSE(view->isPointerPanActive());
}

TEST_F(CanvasInputViewGestures, DragArrivingWithTheMachineIdleRebuildsTheContact) {
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    press({50, 50});
    drag({55, 50});
    coordinator->gestureCancelled(); // something else ended the contact
    clear();
    drag({60, 50});
    EXPECT_NE(std::find(holds.begin(), holds.end(), "pan moved with no began — rebuilding the contact"),
              holds.end());
    EXPECT_EQ(events, (Strings{"pointerBegan", "pointerDragThresholdCrossed", "pointerMoved"}));
    EXPECT_EQ(presentationNames(), (Strings{"dragBegan", "dragChanged"}));
    release({60, 50});
}

TEST_F(CanvasInputViewGestures, MiddleButtonPansByThePointersMovement) {
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(view->lastReportedButtonMask(), PointerButtonMask::forButtonNumber(3));
    drag({110, 95}, Qt::MiddleButton);
    drag({130, 90}, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, {130, 90}, Qt::MiddleButton, Qt::NoButton);

    auto pans = presented<P::ViewportPan>();
    ASSERT_EQ(pans.size(), 1u);
    EXPECT_EQ(pans[0].deltaViewport, (Size{20, -5}));
    EXPECT_EQ(events, (Strings{"middlePointerBegan", "middlePointerEnded"}));
    EXPECT_EQ(view->lastReportedButtonMask(), PointerButtonMask{});
    EXPECT_TRUE(effects<E::SelectNode>().empty());
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
}

TEST_F(CanvasInputViewGestures, WheelPansAndCtrlWheelZoomsInOneBracketedGesture) {
    useZoomedViewport();
    wheel({300, 200}, {0, -120});
    EXPECT_EQ(presented<P::ViewportPan>().at(0).deltaViewport, (Size{0, -40}));
    wheel({300, 200}, {}, Qt::NoModifier, {7, 3});
    EXPECT_EQ(presented<P::ViewportPan>().at(1).deltaViewport, (Size{7, 3}));

    clear();
    wheel({300, 200}, {0, 120}, Qt::ControlModifier);
    wheel({300, 200}, {0, 120}, Qt::ControlModifier);
    EXPECT_EQ(presentationNames(), (Strings{"viewportZoomBegan", "viewportTransform", "viewportTransform"}));
    auto t = presented<P::ViewportTransform>()[0];
    EXPECT_DOUBLE_EQ(t.scale, 2 * 0.9277434863285529);
    EXPECT_EQ(t.anchorViewport, (Point{300, 200}));
    EXPECT_EQ(t.anchorWorld, (Point{100, 75}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presented<P::ViewportZoomEnded>().empty(); }, 2000));
    EXPECT_EQ(presented<P::ViewportZoomBegan>().size(), 1u);
    EXPECT_EQ(presented<P::ViewportZoomEnded>().size(), 1u);
    EXPECT_TRUE(events.empty()); // the wheel never reaches the input machine
}

TEST_F(CanvasInputViewGestures, TrackpadPinchZoomsAroundWhereItBeganAndOwnsTheWheelZoom) {
    useZoomedViewport();
    nativeGesture(Qt::BeginNativeGesture, {300, 200}, 0);
    nativeGesture(Qt::ZoomNativeGesture, {300, 200}, 0.5);
    nativeGesture(Qt::ZoomNativeGesture, {320, 220}, 0.2);
    wheel({300, 200}, {0, 120}, Qt::ControlModifier);
    nativeGesture(Qt::EndNativeGesture, {320, 220}, 0);

    EXPECT_EQ(presentationNames(), (Strings{"viewportZoomBegan", "viewportTransform", "viewportTransform",
                                            "viewportTransform", "viewportZoomEnded"}));
    auto transforms = presented<P::ViewportTransform>();
    EXPECT_DOUBLE_EQ(transforms[0].scale, 2 * 1.5);
    EXPECT_DOUBLE_EQ(transforms[1].scale, 2 * 1.5 * 1.2);
    EXPECT_EQ(transforms[1].anchorViewport, (Point{300, 200}));
    EXPECT_EQ(transforms[1].anchorWorld, (Point{100, 75}));
    EXPECT_FALSE(view->isWheelZoomPending());
    EXPECT_EQ(events, (Strings{"pinchBegan", "pinchEnded"}));
}

TEST_F(CanvasInputViewGestures, FinishingTheZoomFromOutsideSendsNoEnd) {
    nativeGesture(Qt::ZoomNativeGesture, {10, 10}, 0.1);
    ASSERT_TRUE(view->isCanvasPinchActive());
    view->finishZoomGesture();
    EXPECT_FALSE(view->isCanvasPinchActive());
    EXPECT_EQ(count("pinchEnded"), 1);
    nativeGesture(Qt::EndNativeGesture, {10, 10}, 0);
    EXPECT_TRUE(presented<P::ViewportZoomEnded>().empty());
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
}

TEST_F(CanvasInputViewGestures, TwoFingersPanAndPinchAroundTheirAnchor) {
    auto* device = touchScreen();
    QTest::touchEvent(view, device).press(0, {100, 100}, view).press(1, {200, 100}, view);
    QTest::touchEvent(view, device).move(0, {90, 100}, view).move(1, {210, 100}, view);
    ASSERT_TRUE(view->isTwoFingerActive());
    const Point anchor = *view->twoFingerAnchorWorld();
    EXPECT_EQ(anchor, (Point{150, 100}));
    auto t = presented<P::ViewportTransform>().back();
    EXPECT_NEAR(t.scale, 1.0, 1e-12); // the spread at the anchor is the reference
    QTest::touchEvent(view, device).move(0, {50, 100}, view).move(1, {250, 100}, view);
    t = presented<P::ViewportTransform>().back();
    EXPECT_NEAR(t.scale, 200.0 / 120.0, 1e-12);
    EXPECT_EQ(t.anchorWorld, anchor);

    // One finger lifts: the anchor goes; when it returns a new one is taken,
    // within the same zoom gesture.
    QTest::touchEvent(view, device).stationary(0).release(1, {250, 100}, view);
    EXPECT_FALSE(view->twoFingerAnchorWorld());
    QTest::touchEvent(view, device).stationary(0).press(1, {300, 100}, view);
    EXPECT_EQ(view->twoFingerAnchorWorld(), (Point{175, 100}));
    QTest::touchEvent(view, device).stationary(0).move(1, {310, 100}, view);
    EXPECT_EQ(view->twoFingerAnchorWorld(), (Point{175, 100}));
    EXPECT_EQ(presented<P::ViewportZoomBegan>().size(), 1u);

    QTest::touchEvent(view, device).release(0, {50, 100}, view).release(1, {310, 100}, view);
    EXPECT_EQ(presented<P::ViewportZoomEnded>().size(), 1u);
    EXPECT_EQ(count("pinchBegan"), 1);
    EXPECT_EQ(count("pinchEnded"), 1);
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
}

TEST_F(CanvasInputViewGestures, FingerContactsCountOnlyLiveTouches) {
    auto* device = touchScreen();
    context.isMacCatalyst = false;
    QTest::touchEvent(view, device).press(0, {100, 100}, view).press(1, {200, 100}, view);
    QTest::touchEvent(view, device).stationary(0).stationary(1).press(2, {300, 300}, view);
    EXPECT_EQ(count("fingerBegan"), 2);
    EXPECT_NE(std::find(holds.begin(), holds.end(), "fingerBegan target background, fingers 3"), holds.end());
    QTest::touchEvent(view, device)
        .release(0, {100, 100}, view)
        .release(1, {200, 100}, view)
        .release(2, {300, 300}, view);
    EXPECT_TRUE(coordinator->state().is<S::Idle>()) << describe(coordinator->state());
}

TEST_F(CanvasInputViewGestures, FingerTapSelectsAndFingerDragPansTheCanvas) {
    auto* device = touchScreen();
    context.isMacCatalyst = false;
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point p) {
        return p.x < 100 ? CanvasInputHitTarget::node(node) : CanvasInputHitTarget::background();
    };
    QTest::touchEvent(view, device).press(0, {50, 50}, view);
    QTest::touchEvent(view, device).release(0, {50, 50}, view);
    EXPECT_EQ(events, (Strings{"fingerBegan", "fingerEnded"}));
    ASSERT_EQ(effects<E::SelectNode>().size(), 1u);
    EXPECT_TRUE(coordinator->state().is<S::Idle>());

    clear();
    QTest::touchEvent(view, device).press(0, {300, 300}, view);
    QTest::touchEvent(view, device).move(0, {310, 300}, view);
    QTest::touchEvent(view, device).move(0, {330, 320}, view);
    QTest::touchEvent(view, device).release(0, {330, 320}, view);
    auto pans = presented<P::ViewportPan>();
    ASSERT_EQ(pans.size(), 1u);
    EXPECT_EQ(pans[0].deltaViewport, (Size{20, 20}));
    EXPECT_EQ(events, (Strings{"fingerBegan", "fingerDragThresholdCrossed", "fingerMoved", "fingerEnded"}));
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
}

TEST_F(CanvasInputViewGestures, LongPressAsksForTheContextMenuOfWhatIsUnderTheFinger) {
    auto* device = touchScreen();
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    QTest::touchEvent(view, device).press(0, {50, 50}, view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("contextMenuRequested") == 1; }, 2000));
    ASSERT_EQ(effects<E::ShowContextMenu>().size(), 1u);
    EXPECT_EQ(effects<E::ShowContextMenu>()[0].target, CanvasInputContextMenuTarget::node(node));
    QTest::touchEvent(view, device).release(0, {50, 50}, view);

    // A finger that wanders is no long press.
    clear();
    QTest::touchEvent(view, device).press(0, {50, 50}, view);
    QTest::touchEvent(view, device).move(0, {65, 50}, view);
    QTest::qWait(450);
    EXPECT_EQ(count("contextMenuRequested"), 0);
    QTest::touchEvent(view, device).release(0, {65, 50}, view);
}

TEST_F(CanvasInputViewGestures, ResizeHandlesUnderThePointer) {
    const QUuid writing = QUuid::createUuid();
    const QUuid symbol = QUuid::createUuid();
    const QUuid primitive = QUuid::createUuid();
    view->writingFrames = {{writing, Rect{0, 0, 100, 40}}};
    view->selectedWritingIDForResize = writing;
    // Symbol node: block 50x50 at (300, 0), icon and title below it.
    view->symbolNodeResizeFrames = {
        {symbol, Rect{300, 0, 50, 50}, Rect{300, 60, 20, 20}, Rect{300, 90, 60, 20}}};
    view->nodeFrames = {{symbol, Rect{300, 0, 60, 110}}};
    view->selectedNodeIDsForResize = {symbol};
    view->diagramPrimitiveFrames = {{primitive, Rect{500, 500, 50, 50}}};
    view->selectedDiagramPrimitiveIDForResize = primitive;

    struct Row {
        Point at;
        std::optional<CanvasInputResizeTarget> expected;
    };
    const Row rows[] = {
        {{50, 0}, std::nullopt},  // the writing's top edge zone
        {{50, 40}, std::nullopt}, // and its bottom one
        {{100, 20}, CanvasInputResizeTarget::writing(writing, H::right)},
        {{0, 20}, CanvasInputResizeTarget::writing(writing, H::left)},
        {{99, 39}, CanvasInputResizeTarget::writing(writing, H::bottomRight)},
        {{320, 80}, CanvasInputResizeTarget::node(symbol, H::bottomRight, NodeResizePart::icon)},
        {{320, 85}, CanvasInputResizeTarget::node(symbol, H::bottomRight, NodeResizePart::icon)},
        {{360, 110}, CanvasInputResizeTarget::node(symbol, H::bottomRight, NodeResizePart::title)},
        {{364, 64}, CanvasInputResizeTarget::node(symbol, H::bottomRight, NodeResizePart::block)},
        {{360, 0}, std::nullopt}, // the symbol's own frame has no block handles
        {{550, 550}, CanvasInputResizeTarget::diagramPrimitive(primitive, H::bottomRight)},
        {{525, 525}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row.at));
        EXPECT_EQ(view->resolveResizeTarget(row.at), row.expected);
    }
}

} // namespace
} // namespace vorn
