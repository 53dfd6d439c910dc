#pragma once

// The one mapping from Qt key events to canvas keys. On Linux the primary
// shortcut modifier (Command elsewhere) is Ctrl, and Meta stands for Control;
// Alt is Option. Qt reports no Caps Lock modifier, so `capsLock` never comes
// from here.

#include "VornCore/Canvas/Input/KeyboardUsage.h"

#include <QtCore/qnamespace.h>

#include <optional>

namespace vorn {

struct CanvasKeyPress {
    KeyboardUsage usage;
    KeyModifierFlags modifiers;
    friend bool operator==(const CanvasKeyPress&, const CanvasKeyPress&) = default;
};

// The HID usage of a Qt key code; none for keys canvas input does not use.
// Shifted symbols on the same key map to the key (Plus to the equal sign,
// Underscore to the hyphen, Backtab to Tab).
std::optional<KeyboardUsage> keyboardUsageFromQt(int qtKey);

KeyModifierFlags keyModifiersFromQt(Qt::KeyboardModifiers modifiers);

std::optional<CanvasKeyPress> canvasKeyPressFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

PointerButtonMask pointerButtonsFromQt(Qt::MouseButtons buttons);

} // namespace vorn
