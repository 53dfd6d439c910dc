#include "CanvasInputViewTestSupport.h"

#include "VornCore/Canvas/Input/CanvasInputEffect.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest/QTest>

namespace vorn {
namespace {

using testing::CanvasInputViewFixture;
using P = CanvasInputPresentationEvent;
using E = CanvasInputEffect;
using S = CanvasInputState;
using K = CanvasKeyCommand;
using Strings = std::vector<std::string>;

class CanvasInputViewKeys : public CanvasInputViewFixture {
protected:
    CanvasInputViewKeys() {
        view->onKeyCommand = [this](const CanvasKeyCommand& c) { commands.push_back(c); };
        view->onNodeHoverChanged = [this](std::optional<QUuid> id, std::optional<Point>) {
            hovers.push_back(id);
        };
    }
    void showFocused() {
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        view->setFocus();
    }
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool autoRepeat = false) {
        QKeyEvent e(type, qtKey, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(view, &e);
    }
    std::vector<CanvasKeyCommand> commands;
    std::vector<std::optional<QUuid>> hovers;
};

TEST_F(CanvasInputViewKeys, KeysGoToTheOwnerOrActOnTheMachine) {
    key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_Delete);
    key(QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_EQ(commands,
              (std::vector<K>{{K::NudgeSelection{{50, 0}}}, {K::DeleteSelection{}}, {K::SwapTool{}}}));

    commands.clear();
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(coordinator->isSpaceHeld);
    key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true); // auto-repeat: still held
    EXPECT_TRUE(coordinator->isSpaceHeld);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(coordinator->isSpaceHeld);
    EXPECT_TRUE(commands.empty());

    // The group key arms rectangle creation in the machine itself.
    key(QEvent::KeyPress, Qt::Key_G);
    EXPECT_TRUE(coordinator->state().is<S::RectangleCreation>());
    EXPECT_EQ(count("keyDown"), 1);
    EXPECT_TRUE(commands.empty());

    // Keys outside the table travel on to the parent.
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &unknown);
    EXPECT_FALSE(unknown.isAccepted());
}

TEST_F(CanvasInputViewKeys, ReleasingTheHintKeyAlwaysHidesTheHints) {
    key(QEvent::KeyPress, Qt::Key_H);
    key(QEvent::KeyRelease, Qt::Key_H);
    EXPECT_EQ(commands, (std::vector<K>{{K::ShowShortcutHints{true}}, {K::ShowShortcutHints{false}}}));
    view->onKeyCommand = nullptr;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    EXPECT_TRUE(release.isAccepted()); // consumed without a handler too
}

TEST_F(CanvasInputViewKeys, DismissDuringInkCancelsTheStrokeAndStillReachesTheOwner) {
    context.activeTool = DrawingTool::pen;
    tablet(QEvent::TabletPress, {10, 10}, 0.5, 1);
    tablet(QEvent::TabletMove, {30, 10}, 0.5, 2);
    ASSERT_TRUE(view->isCircleHoldPending());
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(view->isCircleHoldPending());
    EXPECT_FALSE(view->straightLineGesture().isPenDown());
    EXPECT_EQ(presentationNames().back(), "pencilCancelled");
    EXPECT_EQ(events.back(), "pencilCancelled");
    EXPECT_EQ(commands, (std::vector<K>{{K::Dismiss{}}}));
    EXPECT_TRUE(coordinator->state().is<S::Idle>());

    commands.clear();
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(events.back(), "gestureCancelled");
    EXPECT_EQ(commands, (std::vector<K>{{K::Dismiss{}}}));
}

TEST_F(CanvasInputViewKeys, ATextFieldWithTheKeyboardKeepsKeysAndUndoButNotZoom) {
    auto* field = new QLineEdit(&host);
    showFocused();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(commands, (std::vector<K>{{K::Undo{}}, {K::Zoom{1.15}}, {K::Redo{}}}));

    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    commands.clear();
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Minus, Qt::ControlModifier);
    // A key forwarded to the canvas while the field owns the keyboard goes on.
    QKeyEvent forwarded(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &forwarded);
    EXPECT_FALSE(forwarded.isAccepted());
    EXPECT_EQ(commands, (std::vector<K>{{K::Zoom{1.15}}, {K::Zoom{1 / 1.15}}}));
}

TEST_F(CanvasInputViewKeys, LosingTheFocusEndsHoldPanAndHints) {
    auto* other = new QLineEdit(&host);
    showFocused();
    key(QEvent::KeyPress, Qt::Key_Space);
    ASSERT_TRUE(coordinator->isSpaceHeld);
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator->isSpaceHeld; }, 2000));
    EXPECT_EQ(commands, (std::vector<K>{{K::ShowShortcutHints{false}}}));
}

TEST_F(CanvasInputViewKeys, HoverPublishesOnlyTheNodeThePointerRestsOn) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    view->nodeFrames = {{a, Rect{0, 0, 100, 100}}, {b, Rect{200, 0, 100, 100}}, {a, Rect{250, 0, 10, 10}}};
    hover({50, 50});
    hover({220, 50});
    ASSERT_TRUE(view->isHoverPreviewPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hovers.empty(); }, 2000));
    EXPECT_EQ(hovers, (std::vector<std::optional<QUuid>>{b}));

    // The topmost frame wins; leaving every node publishes the empty hover once.
    hovers.clear();
    hover({255, 5});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hovers.empty(); }, 2000));
    hover({500, 500});
    hover({510, 500});
    QTest::qWait(20);
    EXPECT_EQ(hovers, (std::vector<std::optional<QUuid>>{a, std::nullopt}));
}

TEST_F(CanvasInputViewKeys, HoverIsSuppressedWhileALassoIsDrawnOrFlowBRuns) {
    const QUuid a = QUuid::createUuid();
    view->nodeFrames = {{a, Rect{0, 0, 100, 100}}};
    hover({50, 50});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hovers.empty(); }, 2000));

    hovers.clear();
    context.activeTool = DrawingTool::lasso;
    tablet(QEvent::TabletPress, {300, 300}, 0.5, 1);
    hover({50, 50});
    hover({60, 50});
    EXPECT_FALSE(view->isHoverPreviewPending());
    tablet(QEvent::TabletRelease, {300, 300}, 0, 2);
    QTest::qWait(20);
    EXPECT_EQ(hovers, (std::vector<std::optional<QUuid>>{std::nullopt}));

    hovers.clear();
    view->provideIsFlowBActive = [] { return true; };
    hover({50, 50});
    QTest::qWait(450);
    EXPECT_TRUE(hovers.empty()); // already empty: the gate drops the repeat
}

TEST_F(CanvasInputViewKeys, ARightClickReportedTwiceIsOneSecondaryTap) {
    const QUuid node = QUuid::createUuid();
    view->measuredResolveHitTarget = [node](Point) { return CanvasInputHitTarget::node(node); };
    press({40, 30}, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 30), view->mapToGlobal(QPoint(40, 30)));
    QCoreApplication::sendEvent(view, &menu);
    release({40, 30}, Qt::RightButton);
    EXPECT_EQ(count("secondaryTapped"), 1);
    ASSERT_EQ(effects<E::ShowContextMenu>().size(), 1u);
    EXPECT_EQ(effects<E::ShowContextMenu>()[0].target, CanvasInputContextMenuTarget::node(node));
    EXPECT_NE(std::find(holds.begin(), holds.end(), "secondary tap at (40, 30)"), holds.end());

    // Without a context-menu event the release reports it; the guard lifts
    // on the next turn of the event loop.
    QTest::qWait(1);
    clear();
    press({40, 30}, Qt::RightButton);
    release({40, 30}, Qt::RightButton);
    EXPECT_EQ(count("secondaryTapped"), 1);
}

} // namespace
} // namespace vorn
