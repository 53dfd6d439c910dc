#include "CanvasInputViewTestSupport.h"

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"

#include <QNativeGestureEvent>

namespace vorn {
namespace {

using testing::CanvasInputViewFixture;

// The input view installed into a canvas runtime feeds it: live ink, pan
// and zoom are applied there, the rest passes on to the runtime's handler.
class CanvasInputViewRuntime : public CanvasInputViewFixture {
protected:
    CanvasInputViewRuntime() {
        runtime.install(nullptr, view, nullptr);
        runtime.outputHandler = [this](const CanvasMetalRuntimeOutput& o) { runtimeOutputs.push_back(o); };
        view->provideZoomScale = [this] { return runtime.zoomScale(); };
        view->contentPointToWorld = [this](Point p) {
            return (p - runtime.panOffset()) / std::max(0.0001, runtime.zoomScale());
        };
    }
    template <class T>
    int runtimeCount() const {
        return static_cast<int>(std::count_if(runtimeOutputs.begin(), runtimeOutputs.end(),
                                              [](const auto& o) { return o.template as<T>() != nullptr; }));
    }
    CanvasMetalRuntime runtime;
    std::vector<CanvasMetalRuntimeOutput> runtimeOutputs;
};

TEST_F(CanvasInputViewRuntime, PenStrokeBecomesAStoredStroke) {
    context.activeTool = DrawingTool::pen;
    tablet(QEvent::TabletPress, {100, 100}, 0.3, 10);
    for (int i = 1; i <= 5; ++i)
        tablet(QEvent::TabletMove, {100.0 + 10 * i, 100.0 + 4 * i}, 0.6, quint64(10 + i));
    tablet(QEvent::TabletRelease, {150, 120}, 0, 20);

    ASSERT_EQ(runtime.inkStore().strokes().size(), 1u);
    EXPECT_EQ(runtimeCount<CanvasMetalRuntimeOutput::InkChanged>(), 1);
    EXPECT_GE(runtime.inkStore().strokes().front()->samples.size(), 6u);
}

TEST_F(CanvasInputViewRuntime, WheelAndMiddleButtonMoveTheRuntimesViewport) {
    wheel({300, 200}, {0, -120});
    EXPECT_EQ(runtime.panOffset(), (Point{0, -40}));
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
    drag({105, 100}, Qt::MiddleButton);
    drag({125, 110}, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, {125, 110}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(runtime.panOffset(), (Point{20, -30}));

    // Ctrl+wheel zooms about the pointer: the world point under it stays.
    const Point before = view->contentPointToWorld({300, 200});
    wheel({300, 200}, {0, -120}, Qt::ControlModifier);
    EXPECT_GT(runtime.zoomScale(), 1);
    const Point after = view->contentPointToWorld({300, 200});
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

// With a scroll host installed the panning scrolls take its physics: a
// trackpad scroll is one of its drags and flings on after the fingers lift;
// a wheel step pans at once; Ctrl+wheel still zooms through the view.
TEST_F(CanvasInputViewRuntime, PanningScrollsGoThroughTheScrollHostsPhysics) {
    std::int64_t nowMs = 1000;
    CanvasScrollPhysicsHost scrollHost(nullptr, [&nowMs] { return nowMs; });
    scrollHost.resize(800, 600);
    scrollHost.layoutSubviews();
    runtime.install(nullptr, view, &scrollHost);
    ASSERT_EQ(view->scrollPhysicsHost(), &scrollHost);
    const auto scroll = [&](Qt::ScrollPhase phase, QPoint pixels) {
        QWheelEvent e(QPointF(300, 200), view->mapToGlobal(QPointF(300, 200)), pixels, pixels * 3,
                      Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(view, &e);
    };

    wheel({300, 200}, {0, -120});
    EXPECT_EQ(runtime.panOffset(), (Point{0, -40}));
    EXPECT_FALSE(scrollHost.isDecelerating());

    scroll(Qt::ScrollBegin, {});
    for (int i = 0; i < 4; ++i) {
        nowMs += 16;
        scroll(Qt::ScrollUpdate, {0, 10});
        EXPECT_TRUE(scrollHost.isDragging());
    }
    EXPECT_EQ(runtime.panOffset(), (Point{0, 0}));
    scroll(Qt::ScrollEnd, {});
    EXPECT_FALSE(scrollHost.isDragging());
    ASSERT_TRUE(scrollHost.isDecelerating());
    for (int frames = 0; scrollHost.isDecelerating() && frames < 1000; ++frames) {
        nowMs += 16;
        scrollHost.tick();
    }
    EXPECT_GT(runtime.panOffset().y, 10); // carried on past where the fingers lifted
    EXPECT_EQ(runtime.panOffset().x, 0);

    // A scroll whose begin carried no pan starts its drag at its first step.
    scroll(Qt::ScrollUpdate, {5, 0});
    EXPECT_TRUE(scrollHost.isDragging());
    scroll(Qt::ScrollEnd, {});
    EXPECT_FALSE(scrollHost.isDragging());

    const double zoomBefore = runtime.zoomScale();
    wheel({300, 200}, {0, -120}, Qt::ControlModifier);
    EXPECT_GT(runtime.zoomScale(), zoomBefore);
    EXPECT_FALSE(scrollHost.isDragging());
}

TEST_F(CanvasInputViewRuntime, RuntimeEndsTheViewsZoomAndDetachesAReplacedView) {
    QNativeGestureEvent zoom(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, {10, 10},
                             {10, 10}, {10, 10}, 0.2, QPointF(), 0);
    QCoreApplication::sendEvent(view, &zoom);
    ASSERT_TRUE(view->isCanvasPinchActive());
    runtime.endZoomGesture();
    EXPECT_FALSE(view->isCanvasPinchActive());
    EXPECT_FALSE(runtime.isZoomGestureActive());

    auto second = std::make_unique<CanvasInputView>(coordinator, &host);
    runtime.install(nullptr, second.get(), nullptr);
    EXPECT_FALSE(view->outputHandler);
    EXPECT_FALSE(view->isEnabled());
    EXPECT_TRUE(second->outputHandler);
    EXPECT_EQ(runtime.installedInputView(), second.get());
}

} // namespace
} // namespace vorn
