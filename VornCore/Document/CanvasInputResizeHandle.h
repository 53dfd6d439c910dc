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

// Moves the edges a handle grabs by (dx, dy) in a rectangle given as origin
// (x, y) and size (width, height): a left or top edge moves the origin and
// takes the change from the size.
constexpr void moveGrabbedEdges(CanvasInputResizeHandle handle, double dx, double dy, double& x, double& y,
                                double& width, double& height) {
    if (isLeftSide(handle))
        x += dx, width -= dx;
    if (isRightSide(handle))
        width += dx;
    if (isTopSide(handle))
        y += dy, height -= dy;
    if (isBottomSide(handle))
        height += dy;
}

} // namespace vorn
