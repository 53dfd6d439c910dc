#pragma once

// The three coordinate spaces of the canvas and the conversions between them.
//
//  - world: canvas points; every stored canvas position is in world points;
//  - view (also called screen or viewport): points of the canvas view,
//      view = world * zoomScale + panOffset, the pan offset being where the
//      world origin lands in the view;
//  - content: the zoomed content of a scrolling host, content = world * zoomScale,
//      and view = content - contentOffset.
//
// Two zoom conventions live side by side: the guarded operations (the
// converter, the content conversions) use max(zoom, 0.0001), so a zero zoom
// never divides by zero (a NaN zoom stays NaN); the free world/view functions
// use the zoom as given. Rectangles count their width and height as magnitudes
// while their origin is taken as stored.
//
// All of it is pure arithmetic and may run on any thread.

#include "VornCore/Base/Geometry.h"

#include <functional>
#include <optional>

namespace vorn {

// (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// Converts with the viewport of the moment: both providers are asked again on
// every conversion (the zoom first, then the pan). Copies share the providers.
// Providers that read main-thread state make the converter main-thread only.
class CoordinateConverter {
public:
    CoordinateConverter(std::function<double()> zoomScale, std::function<Size()> panOffset)
        : zoomScale_(std::move(zoomScale)), panOffset_(std::move(panOffset)) {}

    const std::function<double()>& zoomScale() const { return zoomScale_; }
    const std::function<Size()>& panOffset() const { return panOffset_; }

    Point viewToWorld(Point p) const;
    Point worldToView(Point p) const;
    Rect worldToViewRect(const Rect& r) const;
    Rect viewToWorldRect(const Rect& r) const;

private:
    std::function<double()> zoomScale_;
    std::function<Size()> panOffset_;
};

// Unguarded world/view conversions.
Point worldPointToScreenPoint(Point p, double zoomScale, Size panOffset);
Point screenPointToWorldPoint(Point p, double zoomScale, Size panOffset);
Rect worldRectToScreenRect(const Rect& r, double zoomScale, Size panOffset);
Rect screenRectToWorldRect(const Rect& r, double zoomScale, Size panOffset);
// A view-space distance as a world-space distance.
Point scalePoint(Point p, double zoomScale);
AffineTransform worldToViewportTransform(double zoomScale, Size panOffset);
// The pure translation by the pan (the zoom reaches the ink layer as a number).
AffineTransform panOnlyWorldHostTransform(Size panOffset);

// The world rectangle the viewport shows, grown by margin view points; the
// infinite rectangle when the zoom is not positive or the viewport is smaller
// than one point either way.
Rect visibleWorldRect(double zoomScale, Size panOffset, Size viewportSize, double margin);
// Whether a world rectangle reaches into the viewport grown by margin view
// points (touching counts); always true without a usable viewport.
bool isWorldRectVisible(const Rect& rect, double zoomScale, Size panOffset, Size viewportSize, double margin);

Point contentPointToViewportPoint(Point p, Size contentOffset);
Point viewportPointToContentPoint(Point p, Size contentOffset);
Point contentPointToWorldPoint(Point p, double zoomScale);
Rect contentRectToWorldRect(const Rect& r, double zoomScale);
// The content offset that puts content point (extent, extent) in the middle of the viewport.
Point contentOffsetCenteringInfiniteCanvas(double contentCanvasExtent, Size viewportSize);
// The content offset that puts the world point in the middle of the viewport (unguarded).
Point contentOffsetCenteringWorldPoint(Point p, Size viewportSize, double zoomScale);

Rect boundsCentered(Point at, Size size);

// What viewportSize() needs to know of a view: the screen size of the window
// scene it is shown in (absent when it is in no window), and its own bounds.
struct ViewportViewInfo {
    std::optional<Size> windowScreenSize;
    Size boundsSize;
};

// The screen's size when the view is in a window and that size is positive,
// else the view's own size when positive, else the fallback.
Size viewportSize(const std::optional<ViewportViewInfo>& view, Size fallback);

std::ostream& operator<<(std::ostream& os, const AffineTransform& t);

} // namespace vorn
