#pragma once

// The canvas tools: their stored names, labels and symbols, default widths and
// ink opacity, the features each supports, the toolbar orders and the desktop
// shortcuts. Raw values are the keys of the per-tool colour and width
// settings, so they never change. Plain constant data; any thread.

#include "VornCore/Canvas/Input/KeyboardUsage.h"

#include "VornCore/JSON/RawEnum.h"

#include <QString>
#include <optional>
#include <span>

namespace vorn {

enum class DrawingTool {
    cursor,
    pen,
    marker,
    pencil,
    highlighter,
    eraser,
    lasso,
    text,
    createNode,
    createGroup
};

template <>
struct RawEnum<DrawingTool> {
    static constexpr std::string_view typeName = "DrawingTool";
    static constexpr std::array<std::string_view, 10> rawValues{
        "cursor", "pen",   "marker", "pencil",     "highlighter",
        "eraser", "lasso", "text",   "createNode", "createGroup"};
};

namespace DrawingTools {

// Every tool, in case order.
inline constexpr std::array<DrawingTool, 10> allCases = vorn::allCases<DrawingTool>();

// The program runs in its desktop form, where the desktop toolbar and its shortcuts apply.
inline constexpr bool isMacCatalyst = true;

inline constexpr std::array<DrawingTool, 7> desktopToolbar{
    DrawingTool::cursor,     DrawingTool::pen,         DrawingTool::eraser, DrawingTool::lasso,
    DrawingTool::createNode, DrawingTool::createGroup, DrawingTool::text};
inline constexpr std::array<DrawingTool, 6> tabletToolbar{DrawingTool::pen,    DrawingTool::highlighter,
                                                          DrawingTool::eraser, DrawingTool::lasso,
                                                          DrawingTool::text,   DrawingTool::createGroup};

} // namespace DrawingTools

// Exact, case-sensitive: "Cursor" names no tool.
constexpr std::optional<DrawingTool> drawingTool(std::string_view rawValue) {
    return fromRawValue<DrawingTool>(rawValue);
}

// The id is the raw value.
inline QString id(DrawingTool t) {
    return QString::fromLatin1(rawValue(t));
}

constexpr std::string_view displayName(DrawingTool t) {
    constexpr std::array<std::string_view, 10> names{"Cursor", "Pen",   "Marker", "Pencil", "Highlighter",
                                                     "Eraser", "Lasso", "Text",   "Note",   "Group"};
    return names[static_cast<std::size_t>(t)];
}

// The system symbol name of the tool's icon.
constexpr std::string_view iconName(DrawingTool t) {
    constexpr std::array<std::string_view, 10> names{
        "cursorarrow", "pencil.tip", "pencil.tip.crop.circle", "pencil", "highlighter", "eraser", "lasso",
        "textformat",  "app",        "rectangle.dashed"};
    return names[static_cast<std::size_t>(t)];
}

// Default stroke width in points.
constexpr double defaultWidth(DrawingTool t) {
    switch (t) {
    case DrawingTool::pen:
        return 2;
    case DrawingTool::marker:
        return 8;
    case DrawingTool::pencil:
        return 1.5;
    case DrawingTool::highlighter:
        return 12;
    case DrawingTool::eraser:
        return 20;
    default:
        return 1;
    }
}

// Opacity of the ink the tool lays down.
constexpr double inkAlpha(DrawingTool t) {
    return t == DrawingTool::highlighter ? 0.35 : 1.0;
}

// The automatic colour follows the light or dark theme.
constexpr bool autoColorFollowsTheme(DrawingTool t) {
    return t != DrawingTool::highlighter;
}

constexpr bool supportsBrushSize(DrawingTool t) {
    return t == DrawingTool::pen || t == DrawingTool::marker || t == DrawingTool::pencil ||
           t == DrawingTool::highlighter;
}

// A closed loop held with the tool can become a node.
constexpr bool supportsCircleDetection(DrawingTool t) {
    return t == DrawingTool::pen;
}

// The mouse may draw with the tool on the desktop.
constexpr bool supportsMouseDrawing(DrawingTool t) {
    switch (t) {
    case DrawingTool::pen:
    case DrawingTool::marker:
    case DrawingTool::pencil:
    case DrawingTool::highlighter:
    case DrawingTool::eraser:
    case DrawingTool::lasso:
        return true;
    default:
        return false;
    }
}

// Seven desktop tools, or six tablet tools, in toolbar order.
constexpr std::span<const DrawingTool> toolbarTools(bool isMacCatalyst) {
    if (isMacCatalyst)
        return DrawingTools::desktopToolbar;
    return DrawingTools::tabletToolbar;
}

// The 1-based position in the desktop toolbar; nothing for marker, pencil and highlighter.
constexpr std::optional<int> macKeyboardShortcutIndex(DrawingTool t) {
    for (std::size_t i = 0; i < DrawingTools::desktopToolbar.size(); ++i)
        if (DrawingTools::desktopToolbar[i] == t)
            return static_cast<int>(i) + 1;
    return std::nullopt;
}

// The letter key of a desktop tool's shortcut.
constexpr std::optional<KeyboardUsage> macShortcutLetterKey(DrawingTool t) {
    switch (t) {
    case DrawingTool::cursor:
        return KeyboardUsage::s;
    case DrawingTool::pen:
        return KeyboardUsage::p;
    case DrawingTool::eraser:
        return KeyboardUsage::e;
    case DrawingTool::lasso:
        return KeyboardUsage::l;
    case DrawingTool::createNode:
        return KeyboardUsage::n;
    case DrawingTool::createGroup:
        return KeyboardUsage::g;
    case DrawingTool::text:
        return KeyboardUsage::t;
    default:
        return std::nullopt;
    }
}

// "S / 1" for the cursor: the letter, " / ", the shortcut number.
inline std::optional<QString> macKeyboardShortcutHint(DrawingTool t) {
    const auto index = macKeyboardShortcutIndex(t);
    const auto key = macShortcutLetterKey(t);
    if (!index || !key)
        return std::nullopt;
    const QChar letter(u'A' + (static_cast<int>(*key) - static_cast<int>(KeyboardUsage::a)));
    return QString(letter) + QStringLiteral(" / ") + QString::number(*index);
}

// The n-th desktop tool for 1 ≤ n ≤ 7.
constexpr std::optional<DrawingTool> macTool(int shortcutIndex) {
    if (shortcutIndex < 1 || shortcutIndex > static_cast<int>(DrawingTools::desktopToolbar.size()))
        return std::nullopt;
    return DrawingTools::desktopToolbar[static_cast<std::size_t>(shortcutIndex - 1)];
}

// The desktop tool whose shortcut (the main-row digits 1-7, or its letter) is
// this key pressed without modifiers; the caller checks the modifiers.
constexpr std::optional<DrawingTool> macTool(KeyboardUsage unmodifiedKeyCode) {
    const auto k = static_cast<int>(unmodifiedKeyCode);
    if (k >= static_cast<int>(KeyboardUsage::digit1) && k <= static_cast<int>(KeyboardUsage::digit7))
        return macTool(k - static_cast<int>(KeyboardUsage::digit1) + 1);
    for (DrawingTool t : DrawingTools::desktopToolbar)
        if (macShortcutLetterKey(t) == unmodifiedKeyCode)
            return t;
    return std::nullopt;
}

} // namespace vorn
