#include "CanvasInputViewTestSupport.h"

#include "VornCore/Canvas/Input/CanvasInputEffect.h"

#include <QtTest/QTest>

#include <cmath>

namespace vorn {
namespace {

using testing::CanvasInputViewFixture;
using P = CanvasInputPresentationEvent;
using E = CanvasInputEffect;
using S = CanvasInputState;
using Strings = std::vector<std::string>;

class CanvasInputViewContacts : public CanvasInputViewFixture {};

TEST_F(CanvasInputViewContacts, PenStrokeCarriesPressureTiltAndItsOwnTimestamps) {
    context.activeTool = DrawingTool::pen;
    useZoomedViewport();
    tablet(QEvent::TabletPress, {120, 70}, 0.25, 5000);
    EXPECT_TRUE(coordinator->state().is<S::Drawing>());
    tablet(QEvent::TabletMove, {140, 90}, 0.75, 5016, Qt::LeftButton, 30, 0);
    tablet(QEvent::TabletRelease, {140, 90}, 0, 5030);

    EXPECT_EQ(presentationNames(), (Strings{"pencilBegan", "pencilMoved", "pencilEnded"}));
    auto began = presented<P::PencilBegan>().at(0);
    EXPECT_EQ(began.tool, DrawingTool::pen);
    EXPECT_EQ(began.sampleWorld.point, (Point{10, 10}));
    EXPECT_FLOAT_EQ(began.sampleWorld.pressure, 0.25f);
    EXPECT_EQ(began.sampleWorld.tMs, 5000);
    EXPECT_DOUBLE_EQ(*began.sampleWorld.altitude, M_PI / 2); // upright pen

    auto moved = presented<P::PencilMoved>().at(0).sampleWorld;
    EXPECT_EQ(moved.point, (Point{20, 20}));
    EXPECT_FLOAT_EQ(moved.pressure, 0.75f);
    EXPECT_EQ(moved.tMs, 5016);
    EXPECT_NEAR(*moved.azimuth, 0, 1e-12);                   // leaning towards +x
    EXPECT_NEAR(*moved.altitude, M_PI / 2 - M_PI / 6, 1e-9); // 30° off the perpendicular

    // The reducer's commit comes before the stroke's presentation end.
    ASSERT_EQ(effects<E::CommitInkStroke>().size(), 1u);
    EXPECT_EQ(effects<E::CommitInkStroke>()[0].id, "runtime");
    EXPECT_TRUE(outputs.back().as<CanvasInputPresentationEvent>());
    // The tip left its resting place, so the circle hold started over.
    EXPECT_EQ(events, (Strings{"pencilBegan", "pencilMoved", "pencilCircleHoldReleased", "pencilEnded"}));
    EXPECT_EQ(holds.at(0), "touchesBegan type=2 count=1 catalyst=true");
    EXPECT_EQ(holds.at(1), "touchesBegan buttonMask=0 middle=false");
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
}

TEST_F(CanvasInputViewContacts, EraserEndErasesWhateverToolIsChosen) {
    context.activeTool = DrawingTool::pen;
    tablet(QEvent::TabletPress, {10, 10}, 0.5, 1, Qt::LeftButton, 0, 0, &eraser);
    auto d = coordinator->state().as<S::Drawing>();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->substate.as<DrawingSubstate::Erasing>());
    EXPECT_EQ(presented<P::PencilBegan>().at(0).tool, DrawingTool::eraser);
    tablet(QEvent::TabletRelease, {12, 10}, 0, 2, Qt::LeftButton, 0, 0, &eraser);
    EXPECT_TRUE(coordinator->state().is<S::Idle>());
    EXPECT_EQ(coordinator->context().activeTool, DrawingTool::pen);
    EXPECT_TRUE(effects<E::CommitInkStroke>().empty());
}

TEST_F(CanvasInputViewContacts, BarrelButtonIsTheSideDoubleTap) {
    int taps = 0;
    view->onPencilSideDoubleTap = [&] { ++taps; };
    tablet(QEvent::TabletPress, {10, 10}, 0, 1, Qt::MiddleButton);
    tablet(QEvent::TabletRelease, {10, 10}, 0, 2, Qt::MiddleButton);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(outputs.empty());
}

TEST_F(CanvasInputViewContacts, PenInsideTheLassoSelectionDragsIt) {
    context.activeTool = DrawingTool::pen;
    view->isInsideSelectionBag = [](Point) { return true; };
    tablet(QEvent::TabletPress, {10, 10}, 0.5, 1);
    tablet(QEvent::TabletMove, {15, 12}, 0.5, 2);
    tablet(QEvent::TabletMove, {25, 22}, 0.5, 3);
    tablet(QEvent::TabletRelease, {25, 22}, 0, 4);

    EXPECT_EQ(presentationNames(), (Strings{"dragBegan", "dragChanged", "dragChanged", "dragEnded"}));
    auto changes = presented<P::DragChanged>();
    EXPECT_EQ(changes[0].deltaViewport, (Point{5, 2}));
    EXPECT_EQ(changes[1].deltaViewport, (Point{10, 10}));
    EXPECT_EQ(changes[1].target, DragTarget::selectedInk());
    EXPECT_EQ(events, (Strings{"pencilBegan", "gestureCancelled"}));
}

TEST_F(CanvasInputViewContacts, PenInTheModifierHoldDrawsALasso) {
    context.isMacCatalyst = false;
    coordinator->fingerBegan({0, 0}, CanvasInputHitTarget::background(), 1);
    coordinator->holdTimerFired({0, 0}, 1);
    ASSERT_TRUE(coordinator->state().is<S::ModifierActive>());
    tablet(QEvent::TabletPress, {10, 10}, 0.5, 1);
    EXPECT_EQ(presented<P::PencilBegan>().at(0).tool, DrawingTool::lasso);
}

TEST_F(CanvasInputViewContacts, PenHeldOnALoopArmsACircleAndMovingOnReleasesIt) {
    context.activeTool = DrawingTool::pen;
    const QPointF centre(300, 300);
    tablet(QEvent::TabletPress, centre + QPointF(60, 0), 0.5, 0);
    for (int i = 1; i <= 40; ++i) {
        const double a = i * 2 * M_PI / 36;
        tablet(QEvent::TabletMove, centre + QPointF(60 * std::cos(a), 60 * std::sin(a)), 0.5, quint64(i));
    }
    ASSERT_TRUE(view->isCircleHoldPending());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto d = coordinator->state().as<S::Drawing>();
            return d && d->substate.as<DrawingSubstate::CircleHeld>();
        },
        2000));
    EXPECT_EQ(count("pencilCircleHoldDetected"), 1);

    const int releasesWhileDrawing = count("pencilCircleHoldReleased");
    tablet(QEvent::TabletMove, centre + QPointF(200, 0), 0.5, 100);
    EXPECT_EQ(count("pencilCircleHoldReleased"), releasesWhileDrawing + 1);
    auto d = coordinator->state().as<S::Drawing>();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->substate.as<DrawingSubstate::InkStroke>());
    EXPECT_TRUE(view->isCircleHoldPending());
    tablet(QEvent::TabletRelease, centre + QPointF(200, 0), 0, 101);
    EXPECT_FALSE(view->isCircleHoldPending());
}

TEST_F(CanvasInputViewContacts, StraightPenLineHeldStillIsOfferedAsALine) {
    context.activeTool = DrawingTool::pen;
    context.penColorHex = "#336699";
    tablet(QEvent::TabletPress, {100, 100}, 0.5, 0);
    for (int i = 1; i <= 20; ++i)
        tablet(QEvent::TabletMove, {100.0 + 10 * i, 100}, 0.5, quint64(i));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto d = coordinator->state().as<S::Drawing>();
            return d && d->substate.as<DrawingSubstate::LineCandidate>();
        },
        2000));
    EXPECT_EQ(count("pencilLineCandidateChanged"), 1);
    tablet(QEvent::TabletRelease, {300, 100}, 0, 30);
    auto lines = effects<E::CreateLineFromHold>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line.startWorld, (Point{100, 100}));
    EXPECT_EQ(lines[0].line.endWorld, (Point{300, 100}));
    EXPECT_EQ(lines[0].line.colorHex, "#336699");

    // Starting on a node, a pen line is not offered.
    clear();
    view->measuredResolveHitTarget = [](Point) { return CanvasInputHitTarget::node(QUuid::createUuid()); };
    tablet(QEvent::TabletPress, {100, 100}, 0.5, 40);
    for (int i = 1; i <= 20; ++i)
        tablet(QEvent::TabletMove, {100.0 + 10 * i, 100}, 0.5, quint64(40 + i));
    QTest::qWait(400);
    EXPECT_EQ(count("pencilLineCandidateChanged"), 0);
    tablet(QEvent::TabletRelease, {300, 100}, 0, 70);
}

// A click's travel is measured between the world points of press and
// release, scaled back by the zoom: 8 viewport points stay a click.
TEST_F(CanvasInputViewContacts, ClickTravelDecidesBetweenTapAndDrag) {
    useZoomedViewport();
    struct Row {
        double travel;
        bool isTap;
    };
    for (const Row& row : {Row{0, true}, Row{8, true}, Row{8.1, false}}) {
        SCOPED_TRACE(row.travel);
        clear();
        press({200, 200});
        release({200 + row.travel, 200});
        EXPECT_EQ(events, (Strings{"pointerBegan", "pointerEnded"}));
        // A tap on the background clears the selection; a drag without a
        // recognised drag ends as a marquee.
        EXPECT_EQ(effects<E::ClearSelection>().size(), row.isTap ? 1u : 0u);
        EXPECT_EQ(effects<E::CommitMarqueeSelection>().size(), row.isTap ? 0u : 1u);
    }
}

TEST_F(CanvasInputViewContacts, SecondPrimaryClickIsADoubleClickButNotAfterASecondaryPress) {
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    press({50, 50});
    release({50, 50});
    doubleClickPress({50, 50});
    release({50, 50});
    EXPECT_EQ(events, (Strings{"pointerBegan", "pointerEnded", "pointerBegan", "pointerDoubleClicked"}));
    ASSERT_EQ(effects<E::OpenNodeEditor>().size(), 1u);
    EXPECT_EQ(effects<E::OpenNodeEditor>()[0].id, node);

    clear();
    press({50, 50}, Qt::RightButton);
    release({50, 50}, Qt::RightButton);
    doubleClickPress({50, 50});
    release({50, 50});
    EXPECT_EQ(count("pointerDoubleClicked"), 0);
    EXPECT_EQ(view->previousPressButtonMask(), PointerButtonMask::secondary());
}

TEST_F(CanvasInputViewContacts, CommandClickOnANodeGoesToTheOwnerFirst) {
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    for (bool handled : {true, false}) {
        SCOPED_TRACE(handled);
        clear();
        std::vector<QUuid> asked;
        view->onCommandClickNode = [&](const QUuid& id) {
            asked.push_back(id);
            return handled;
        };
        press({50, 50}, Qt::LeftButton, Qt::ControlModifier);
        release({50, 50}, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_EQ(asked, std::vector<QUuid>{node});
        EXPECT_EQ(count("gestureCancelled"), handled ? 1 : 0);
        EXPECT_EQ(count("pointerEnded"), handled ? 0 : 1);
        EXPECT_TRUE(coordinator->state().is<S::Idle>());
    }
}

TEST_F(CanvasInputViewContacts, MouseDrawsWithAnInkToolOnlyOffHandlesAndSelectedInk) {
    context.activeTool = DrawingTool::pen;
    press({100, 100});
    drag({120, 110});
    release({120, 110});
    EXPECT_EQ(presentationNames(), (Strings{"pencilBegan", "pencilMoved", "pencilEnded"}));
    EXPECT_FLOAT_EQ(presented<P::PencilBegan>()[0].sampleWorld.pressure, 0.5f);
    EXPECT_EQ(effects<E::CommitInkStroke>().size(), 1u);

    // On a selected node's resize handle the press resizes instead.
    clear();
    const QUuid node = QUuid::createUuid();
    view->nodeFrames = {{node, Rect{200, 200, 100, 80}}};
    view->selectedNodeIDsForResize = {node};
    press({300, 280});
    EXPECT_EQ(count("pencilBegan"), 0);
    EXPECT_EQ(count("pointerBegan"), 1);
    release({300, 280});

    clear();
    view->measuredResolveHitTarget = [](Point) { return CanvasInputHitTarget::selectedInk(); };
    press({20, 20});
    EXPECT_EQ(count("pencilBegan"), 0);
    release({20, 20});
}

TEST_F(CanvasInputViewContacts, MouseEventsSynthesisedFromPenOrTouchAreDropped) {
    QMouseEvent fromTouch(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, Qt::MouseEventSynthesizedBySystem);
    QCoreApplication::sendEvent(view, &fromTouch);
    QMouseEvent fromPen(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, &pen);
    QCoreApplication::sendEvent(view, &fromPen);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(view->lastReportedButtonMask(), PointerButtonMask{});
}

TEST_F(CanvasInputViewContacts, EffectsLeaveThroughTheOutputHandlerOnlyWhileTheViewLives) {
    press({5, 5});
    release({5, 5});
    EXPECT_EQ(effects<E::ClearSelection>().size(), 1u);

    delete view;
    view = nullptr;
    const auto before = outputs.size();
    coordinator->pointerBegan({5, 5}, CanvasInputHitTarget::background());
    coordinator->pointerEnded({5, 5}, CanvasInputHitTarget::background(), false);
    EXPECT_EQ(outputs.size(), before);
}

} // namespace
} // namespace vorn

namespace vorn {
namespace {

// The view lies over the canvas surface and paints nothing of its own.
TEST_F(CanvasInputViewContacts, TheSurfaceBelowShowsThroughTheView) {
    for (const QColor& below : {QColor(250, 250, 247), QColor(28, 28, 30)}) {
        QWidget surface(&host);
        surface.setGeometry(0, 0, 800, 600);
        surface.setAutoFillBackground(true);
        QPalette palette = surface.palette();
        palette.setColor(QPalette::Window, below);
        surface.setPalette(palette);
        surface.lower();
        const QImage shot = host.grab().toImage();
        shot.save(
            QStringLiteral("/tmp/h22in-input-view-%1.png").arg(below.lightness() > 128 ? "light" : "dark"));
        for (QPoint p : {QPoint(5, 5), QPoint(400, 300), QPoint(795, 595)})
            EXPECT_EQ(shot.pixelColor(p * shot.devicePixelRatio()), below) << p.x() << "," << p.y();
    }
}

} // namespace
} // namespace vorn
