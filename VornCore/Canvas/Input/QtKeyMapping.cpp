#include "VornCore/Canvas/Input/QtKeyMapping.h"

namespace vorn {

std::optional<KeyboardUsage> keyboardUsageFromQt(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<KeyboardUsage>(0x04 + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return static_cast<KeyboardUsage>(0x1E + (qtKey - Qt::Key_1));
    switch (qtKey) {
    case Qt::Key_0:
        return KeyboardUsage::digit0;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyboardUsage::returnOrEnter;
    case Qt::Key_Escape:
        return KeyboardUsage::escape;
    case Qt::Key_Backspace:
        return KeyboardUsage::deleteOrBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return KeyboardUsage::tab;
    case Qt::Key_Space:
        return KeyboardUsage::spacebar;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return KeyboardUsage::hyphen;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return KeyboardUsage::equalSign;
    case Qt::Key_Delete:
        return KeyboardUsage::deleteForward;
    case Qt::Key_Right:
        return KeyboardUsage::rightArrow;
    case Qt::Key_Left:
        return KeyboardUsage::leftArrow;
    case Qt::Key_Down:
        return KeyboardUsage::downArrow;
    case Qt::Key_Up:
        return KeyboardUsage::upArrow;
    default:
        return std::nullopt;
    }
}

KeyModifierFlags keyModifiersFromQt(Qt::KeyboardModifiers modifiers) {
    KeyModifierFlags f;
    if (modifiers & Qt::ShiftModifier)
        f = f | KeyModifier::shift;
    if (modifiers & Qt::ControlModifier)
        f = f | KeyModifier::command;
    if (modifiers & Qt::MetaModifier)
        f = f | KeyModifier::control;
    if (modifiers & Qt::AltModifier)
        f = f | KeyModifier::option;
    if (modifiers & Qt::KeypadModifier)
        f = f | KeyModifier::numericPad;
    return f;
}

std::optional<CanvasKeyPress> canvasKeyPressFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    auto usage = keyboardUsageFromQt(qtKey);
    if (!usage)
        return std::nullopt;
    return CanvasKeyPress{*usage, keyModifiersFromQt(modifiers)};
}

PointerButtonMask pointerButtonsFromQt(Qt::MouseButtons buttons) {
    PointerButtonMask m;
    if (buttons & Qt::LeftButton)
        m = m | PointerButtonMask::forButtonNumber(1);
    if (buttons & Qt::RightButton)
        m = m | PointerButtonMask::forButtonNumber(2);
    if (buttons & Qt::MiddleButton)
        m = m | PointerButtonMask::forButtonNumber(3);
    if (buttons & Qt::BackButton)
        m = m | PointerButtonMask::forButtonNumber(4);
    if (buttons & Qt::ForwardButton)
        m = m | PointerButtonMask::forButtonNumber(5);
    return m;
}

} // namespace vorn
