// Qt input events sent into the real input view travel the whole canvas
// pipeline: input view -> gesture coordinator -> canvas runtime -> canvas
// coordinator -> canvas state, and end as strokes, notes and links.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/CanvasInputView.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"

#include "CanvasCoordinatorTestSupport.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// A canvas of an open Vault wired as the canvas view host wires it, with the
// input view over an otherwise empty host widget.
class CanvasInputViewEndToEnd : public testing::CanvasCoordinatorFixture {
protected:
    CanvasInputViewEndToEnd() : CanvasCoordinatorFixture(QStringLiteral("Groceries")) {}
    void SetUp() override {
        CanvasCoordinatorFixture::SetUp();
        factory = std::make_unique<NodeFactory>(*manager, coordinator);
        coord->nodeFactory = factory.get();

        gestures = std::make_shared<CanvasGestureCoordinator>([] {
            CanvasInputContext c;
            c.activeTool = DrawingTool::pen;
            c.penColorHex = "#000000";
            return c;
        });
        host.resize(800, 600);
        view = new CanvasInputView(gestures, &host);
        view->setGeometry(0, 0, 800, 600);
        CanvasMetalRuntime& runtime = state->metalRuntime();
        view->provideZoomScale = [&runtime] { return runtime.zoomScale(); };
        view->contentPointToWorld = [&runtime](Point p) {
            return (p - runtime.panOffset()) / std::max(0.0001, runtime.zoomScale());
        };
        // The canvas's own hit testing, with its kept indexes.
        CanvasState* canvas = state.get();
        view->measuredResolveHitTarget = [canvas](Point viewport) {
            return measuredHitTarget(viewport, [&](Point p) { return canvas->hitTarget(p, {}); });
        };

        runtime.install(nullptr, view, nullptr);
        coord->onGestureCommitCompleted = [g = gestures.get()] { g->gestureCommitCompleted(); };
        state->operations().discardPendingCRDTOperations();
    }
    void TearDown() override {
        delete view;
        CanvasCoordinatorFixture::TearDown();
    }

    void pen(QEvent::Type type, Point at, double pressure = 0.6) {
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF p(at.x, at.y);
        QTabletEvent e(type, &stylus, p, view->mapToGlobal(p), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, buttons);
        e.setTimestamp(++clock);
        QCoreApplication::sendEvent(view, &e);
    }
    void stroke(const std::vector<Point>& points) {
        pen(QEvent::TabletPress, points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            pen(QEvent::TabletMove, points[i]);
        pen(QEvent::TabletRelease, points.back(), 0);
    }
    std::unique_ptr<NodeFactory> factory;
    std::shared_ptr<CanvasGestureCoordinator> gestures;
    QPointingDevice stylus{"end-to-end pen",
                           9101,
                           QInputDevice::DeviceType::Stylus,
                           QPointingDevice::PointerType::Pen,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                           1,
                           3};
    QWidget host;
    CanvasInputView* view = nullptr;
    quint64 clock = 1000;
};

TEST_F(CanvasInputViewEndToEnd, APenStrokeBecomesAStrokeOfTheCanvas) {
    stroke(testing::bowedLine({500, 500}, {620, 540}));
    ASSERT_EQ(state->metalRuntime().inkStore().strokes().size(), 1u);
    const InkStroke& drawn = *state->metalRuntime().inkStore().strokes().front();
    EXPECT_EQ(drawn.samples.size(), 24u);
    EXPECT_FLOAT_EQ(drawn.samples.front().pressure, 0.6f);
    EXPECT_EQ(state->vornUndoManager().undoActionName(), "Draw Stroke");
    EXPECT_TRUE(gestures->state().is<CanvasInputState::Idle>());
}

TEST_F(CanvasInputViewEndToEnd, ALoopHeldStillBecomesANote) {
    const Point centre{300, 300};
    std::vector<Point> loop;
    for (int i = 0; i <= 40; ++i) {
        const double a = i * 2 * M_PI / 36;
        loop.push_back(centre + Point{80 * std::cos(a), 60 * std::sin(a)});
    }
    pen(QEvent::TabletPress, loop.front());
    for (std::size_t i = 1; i < loop.size(); ++i)
        pen(QEvent::TabletMove, loop[i]);
    ASSERT_TRUE(testing::waitUntil([&] {
        auto d = gestures->state().as<CanvasInputState::Drawing>();
        return d && d->substate.as<DrawingSubstate::CircleHeld>();
    }));
    pen(QEvent::TabletRelease, loop.back(), 0);

    ASSERT_TRUE(testing::waitUntil([&] { return state->content().nodes().size() == 1; }));
    const NoteNode& note = state->content().nodes().front();
    EXPECT_TRUE(note.bounds.intersects(Rect(220, 240, 160, 120)));
    EXPECT_TRUE(state->metalRuntime().inkStore().strokes().empty()); // the loop's ink is discarded
    EXPECT_TRUE(testing::waitUntil([&] { return gestures->state().is<CanvasInputState::Idle>(); }));
}

TEST_F(CanvasInputViewEndToEnd, AStrokeFromNoteToNoteBecomesALink) {
    const NoteNode left = testing::makeNode(QStringLiteral("Left"), Rect(0, 0, 120, 80));
    const NoteNode right = testing::makeNode(QStringLiteral("Right"), Rect(400, 0, 120, 80));
    testing::placeNodes(*state, {left, right});
    stroke(testing::bowedLine({110, 40}, {410, 45}));

    ASSERT_EQ(state->content().links().size(), 1u);
    EXPECT_EQ(state->content().links().front().sourceNodeID, left.id);
    EXPECT_EQ(state->content().links().front().targetNodeID, right.id);
    EXPECT_EQ(state->vornUndoManager().undoActionName(), "Create Link");
    EXPECT_TRUE(state->metalRuntime().inkStore().strokes().empty());
    EXPECT_TRUE(testing::waitUntil([&] { return gestures->state().is<CanvasInputState::Idle>(); }));
}

} // namespace
} // namespace vorn
