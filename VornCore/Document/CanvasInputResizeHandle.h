#pragma once

// The eight resize handles of a selected node, clockwise from the top-left corner.

namespace vorn {

enum class CanvasInputResizeHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

constexpr bool isLeftSide(CanvasInputResizeHandle h) {
    return h == CanvasInputResizeHandle::topLeft || h == CanvasInputResizeHandle::left ||
           h == CanvasInputResizeHandle::bottomLeft;
}
constexpr bool isRightSide(CanvasInputResizeHandle h) {
    return h == CanvasInputResizeHandle::topRight || h == CanvasInputResizeHandle::right ||
           h == CanvasInputResizeHandle::bottomRight;
}
constexpr bool isTopSide(CanvasInputResizeHandle h) {
    return h == CanvasInputResizeHandle::topLeft || h == CanvasInputResizeHandle::top ||
           h == CanvasInputResizeHandle::topRight;
}
constexpr bool isBottomSide(CanvasInputResizeHandle h) {
    return h == CanvasInputResizeHandle::bottomLeft || h == CanvasInputResizeHandle::bottom ||
           h == CanvasInputResizeHandle::bottomRight;
}
constexpr bool isCorner(CanvasInputResizeHandle h) {
    return h == CanvasInputResizeHandle::topLeft || h == CanvasInputResizeHandle::topRight ||
           h == CanvasInputResizeHandle::bottomRight || h == CanvasInputResizeHandle::bottomLeft;
}

} // namespace vorn
