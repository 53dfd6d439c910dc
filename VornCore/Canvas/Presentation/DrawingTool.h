#pragma once

// The drawing tools: their raw values, which of them draw with the mouse,
// and their desktop shortcuts.

#include "VornCore/Canvas/Input/KeyboardUsage.h"

#include "VornCore/JSON/RawEnum.h"

#include <optional>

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

// The desktop tool whose shortcut (digits 1-7 or its letter), pressed without
// modifiers, is this key.
constexpr std::optional<DrawingTool> macTool(KeyboardUsage key) {
    constexpr DrawingTool toolbar[] = {DrawingTool::cursor, DrawingTool::pen,        DrawingTool::eraser,
                                       DrawingTool::lasso,  DrawingTool::createNode, DrawingTool::createGroup,
                                       DrawingTool::text};
    const auto k = static_cast<int>(key);
    if (k >= 0x1E && k <= 0x24)
        return toolbar[k - 0x1E];
    switch (key) {
    case KeyboardUsage::s:
        return DrawingTool::cursor;
    case KeyboardUsage::p:
        return DrawingTool::pen;
    case KeyboardUsage::e:
        return DrawingTool::eraser;
    case KeyboardUsage::l:
        return DrawingTool::lasso;
    case KeyboardUsage::n:
        return DrawingTool::createNode;
    case KeyboardUsage::g:
        return DrawingTool::createGroup;
    case KeyboardUsage::t:
        return DrawingTool::text;
    default:
        return std::nullopt;
    }
}

} // namespace vorn
