#include "VornCore/Canvas/Input/CanvasInputPolicy.h"
#include "VornCore/Canvas/Input/QtKeyMapping.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;

namespace {
using K = KeyboardUsage;
using M = KeyModifier;
using KC = CanvasKeyCommand;
const KeyModifierFlags none{};
std::optional<KC> key(K k, KeyModifierFlags f = {}) {
    return KC::from(k, f);
}
KC c(KC::Value v) {
    return KC{std::move(v)};
}
} // namespace

TEST(CanvasKeyCommand, Table) {
    struct R {
        const char* name;
        K k;
        KeyModifierFlags f;
        std::optional<KC> expected;
    };
    const KeyModifierFlags cmd = M::command, shift = M::shift, opt = M::option, caps = M::capsLock,
                           ctl = M::control;
    const std::vector<R> rows = {
        {"cmd z", K::z, cmd, c(KC::Undo{})},
        {"cmd shift z", K::z, cmd | shift, c(KC::Redo{})},
        {"cmd option z", K::z, cmd | opt, c(KC::Undo{})},
        {"cmd =", K::equalSign, cmd, c(KC::Zoom{1.15})},
        {"cmd shift =", K::equalSign, cmd | shift, c(KC::Zoom{1.15})},
        {"cmd -", K::hyphen, cmd, c(KC::Zoom{0.8695652173913044})},
        {"cmd a", K::a, cmd, std::nullopt},
        {"ctrl z", K::z, ctl, std::nullopt},
        {"ctrl arrow", K::rightArrow, ctl, std::nullopt},
        {"ctrl =", K::equalSign, ctl, std::nullopt},
        {"option arrow", K::rightArrow, opt, c(KC::NudgeSelection{{1, 0}})},
        {"option shift arrow", K::leftArrow, opt | shift, c(KC::NudgeSelection{{-1, 0}})},
        {"shift arrow", K::downArrow, shift, c(KC::NudgeSelection{{0, 50}})},
        {"bare arrow", K::upArrow, none, c(KC::NudgeSelection{{0, -10}})},
        {"caps arrow", K::upArrow, caps, c(KC::NudgeSelection{{0, -10}})},
        {"caps letter", K::p, caps, std::nullopt},
        {"caps escape", K::escape, caps, std::nullopt},
        {"caps tab", K::tab, caps, std::nullopt},
        {"caps space", K::spacebar, caps, std::nullopt},
        {"caps =", K::equalSign, caps, std::nullopt},
        {"=", K::equalSign, none, c(KC::Zoom{1.15})},
        {"shift -", K::hyphen, shift, c(KC::Zoom{1 / 1.15})},
        {"shift escape", K::escape, shift, std::nullopt},
        {"shift h", K::h, shift, std::nullopt},
        {"h", K::h, none, c(KC::ShowShortcutHints{true})},
        {"escape", K::escape, none, c(KC::Dismiss{})},
        {"backspace", K::deleteOrBackspace, none, c(KC::DeleteSelection{})},
        {"forward delete", K::deleteForward, none, c(KC::DeleteSelection{})},
        {"tab", K::tab, none, c(KC::SwapTool{})},
        {"space", K::spacebar, none, c(KC::HoldPan{})},
        {"p", K::p, none, c(KC::SelectTool{DrawingTool::pen})},
        {"digit 1", K::digit1, none, c(KC::SelectTool{DrawingTool::cursor})},
        {"digit 7", K::digit7, none, c(KC::SelectTool{DrawingTool::text})},
        {"n", K::n, none, c(KC::RectangleCommand{MarqueeKeyAction::createNode})},
        {"digit 6", K::digit6, none, c(KC::RectangleCommand{MarqueeKeyAction::createGroup})},
        {"digit 8", K::digit8, none, std::nullopt},
        {"v", K::v, none, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(key(r.k, r.f), r.expected);
    }
}

TEST(CanvasInputPolicy, Distances) {
    using namespace CanvasInputPolicy;
    EXPECT_EQ(nudgeDistanceWorld(M::option | M::shift), 1);
    EXPECT_EQ(nudgeDistanceWorld(M::shift), 50);
    EXPECT_EQ(nudgeDistanceWorld({}), 10);
    EXPECT_TRUE(holdEscapesThreshold({0, 0}, {5, 0}, 2));
    EXPECT_FALSE(holdEscapesThreshold({0, 0}, {5, 0}, 1.9));
    EXPECT_FALSE(exceedsTapMovementThreshold({0, 0}, {4, 0}, 2, tapMovementThreshold));
    EXPECT_TRUE(exceedsTapMovementThreshold({0, 0}, {4, 0}, 2.01, tapMovementThreshold));
    EXPECT_FALSE(exceedsTapMovementThreshold({0, 0}, {400, 0}, -1, tapMovementThreshold));
}

TEST(CanvasInputPolicy, ScrollNavigation) {
    using CanvasInputPolicy::scrollNavigation;
    using SN = CanvasScrollNavigation;
    auto zoom = [](std::optional<SN> n) { return n && n->as<SN::Zoom>() ? n->as<SN::Zoom>()->factor : -1.0; };
    EXPECT_DOUBLE_EQ(zoom(scrollNavigation({3, 3}, M::command)), std::exp(-0.015));
    EXPECT_DOUBLE_EQ(zoom(scrollNavigation({-40, 0}, M::command)), 1.0778841508846315);
    EXPECT_DOUBLE_EQ(zoom(scrollNavigation({0, 40}, M::command)), 0.9277434863285529);
    EXPECT_EQ(scrollNavigation({0, 5}, M::shift), (SN{SN::Pan{{5, 0}}}));
    EXPECT_EQ(scrollNavigation({7, 2}, M::shift), (SN{SN::Pan{{7, 0}}}));
    EXPECT_EQ(scrollNavigation({7, 2}, M::option | M::control), (SN{SN::Pan{{7, 2}}}));
    for (auto f : {KeyModifierFlags{}, KeyModifierFlags{M::command}, KeyModifierFlags{M::shift}})
        EXPECT_EQ(scrollNavigation({0, 0}, f), std::nullopt);
}

TEST(CanvasInputPolicy, SmallRules) {
    using namespace CanvasInputPolicy;
    EXPECT_TRUE(shouldUseRectBoundsForGroupCreate(false));
    EXPECT_FALSE(shouldUseRectBoundsForGroupCreate(true));
    EXPECT_TRUE(shouldRebuildDroppedContact(CanvasInputState::idle()));
    EXPECT_FALSE(shouldRebuildDroppedContact(CanvasInputState::zooming()));
    EXPECT_TRUE(releaseCommitsSelection(CanvasInputState::marqueeSelect({})));
    EXPECT_TRUE(releaseCommitsSelection(CanvasInputState::rectangleCreation(
        RectangleCreationState::dragging(RectangleCreationKind::node, DrawingTool::pen, {}, {}))));
    EXPECT_FALSE(releaseCommitsSelection(CanvasInputState::rectangleCreation(
        RectangleCreationState::armed(RectangleCreationKind::node, DrawingTool::pen))));
    EXPECT_FALSE(releaseCommitsSelection(CanvasInputState::idle()));
    EXPECT_TRUE(shouldInstallModifierHoldRecognizer(false));
    EXPECT_FALSE(shouldInstallModifierHoldRecognizer(true));
    EXPECT_TRUE(MacCursorGesturePolicy::shouldAllowNodeHoverPreview(false, false, false, false, false));
    EXPECT_FALSE(MacCursorGesturePolicy::shouldAllowNodeHoverPreview(false, false, false, false, true));
}

TEST(CanvasInputPolicy, HoverGate) {
    NodeHoverPublishGate gate;
    const QUuid a = QUuid::createUuid();
    EXPECT_FALSE(gate.shouldPublish(std::nullopt));
    EXPECT_FALSE(gate.shouldPublish(std::nullopt));
    EXPECT_TRUE(gate.shouldPublish(a));
    EXPECT_TRUE(gate.shouldPublish(a));
    EXPECT_TRUE(gate.shouldPublish(std::nullopt));
    EXPECT_FALSE(gate.shouldPublish(std::nullopt));
}

TEST(QtKeyMapping, KeysAndModifiers) {
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_A), K::a);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_Z), K::z);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_1), K::digit1);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_0), K::digit0);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_Plus), K::equalSign);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_Underscore), K::hyphen);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_Backtab), K::tab);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_Delete), K::deleteForward);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_Backspace), K::deleteOrBackspace);
    EXPECT_EQ(keyboardUsageFromQt(Qt::Key_F1), std::nullopt);

    EXPECT_EQ(keyModifiersFromQt(Qt::ControlModifier), KeyModifierFlags(M::command));
    EXPECT_EQ(keyModifiersFromQt(Qt::MetaModifier), KeyModifierFlags(M::control));
    EXPECT_EQ(keyModifiersFromQt(Qt::AltModifier | Qt::ShiftModifier), M::option | M::shift);
    EXPECT_EQ(keyModifiersFromQt(Qt::KeypadModifier), KeyModifierFlags(M::numericPad));

    // Ctrl+Shift+Z is redo; Ctrl+Plus (shifted =) zooms in.
    auto press = canvasKeyPressFromQt(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(press);
    EXPECT_EQ(KC::from(press->usage, press->modifiers), c(KC::Redo{}));
    press = canvasKeyPressFromQt(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(press);
    EXPECT_EQ(KC::from(press->usage, press->modifiers), c(KC::Zoom{1.15}));
    // Keypad arrows still nudge.
    press = canvasKeyPressFromQt(Qt::Key_Left, Qt::KeypadModifier);
    ASSERT_TRUE(press);
    EXPECT_EQ(KC::from(press->usage, press->modifiers), c(KC::NudgeSelection{{-10, 0}}));
}

TEST(QtKeyMapping, Buttons) {
    auto m = pointerButtonsFromQt(Qt::LeftButton | Qt::MiddleButton);
    EXPECT_TRUE(m.contains(PointerButtonMask::primary()));
    EXPECT_TRUE(m.contains(PointerButtonMask::forButtonNumber(3)));
    EXPECT_FALSE(m.contains(PointerButtonMask::secondary()));
    EXPECT_EQ(pointerButtonsFromQt(Qt::RightButton), PointerButtonMask::secondary());
    EXPECT_EQ(PointerButtonMask::forButtonNumber(0), PointerButtonMask{});
}
