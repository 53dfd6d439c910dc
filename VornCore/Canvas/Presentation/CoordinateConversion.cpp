#include "VornCore/Canvas/Presentation/CoordinateConversion.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vorn {

namespace {

// max() that keeps a NaN zoom NaN.
double guarded(double zoom) {
    return std::isnan(zoom) ? zoom : std::max(zoom, 0.0001);
}

Rect grownViewport(Size viewportSize, double margin) {
    return Rect(0, 0, viewportSize.width, viewportSize.height).insetBy(-margin, -margin);
}

} // namespace

Point CoordinateConverter::viewToWorld(Point p) const {
    const double z = guarded(zoomScale_());
    const Size o = panOffset_();
    return {(p.x - o.width) / z, (p.y - o.height) / z};
}

Point CoordinateConverter::worldToView(Point p) const {
    const double z = guarded(zoomScale_());
    const Size o = panOffset_();
    return {o.width + p.x * z, o.height + p.y * z};
}

Rect CoordinateConverter::worldToViewRect(const Rect& r) const {
    const double z = guarded(zoomScale_());
    const Size o = panOffset_();
    return Rect(o.width + r.origin.x * z, o.height + r.origin.y * z, r.width() * z, r.height() * z);
}

Rect CoordinateConverter::viewToWorldRect(const Rect& r) const {
    const double z = guarded(zoomScale_());
    const Size o = panOffset_();
    return Rect((r.origin.x - o.width) / z, (r.origin.y - o.height) / z, r.width() / z, r.height() / z);
}

Point worldPointToScreenPoint(Point p, double z, Size o) {
    return {p.x * z + o.width, p.y * z + o.height};
}

Point screenPointToWorldPoint(Point p, double z, Size o) {
    return {(p.x - o.width) / z, (p.y - o.height) / z};
}

Rect worldRectToScreenRect(const Rect& r, double z, Size o) {
    return Rect(r.origin.x * z + o.width, r.origin.y * z + o.height, r.width() * z, r.height() * z);
}

Rect screenRectToWorldRect(const Rect& r, double z, Size o) {
    return Rect((r.origin.x - o.width) / z, (r.origin.y - o.height) / z, r.width() / z, r.height() / z);
}

Point scalePoint(Point p, double z) {
    return {p.x / z, p.y / z};
}

AffineTransform worldToViewportTransform(double z, Size o) {
    return {z, 0, 0, z, o.width, o.height};
}

AffineTransform panOnlyWorldHostTransform(Size o) {
    return {1, 0, 0, 1, o.width, o.height};
}

Rect visibleWorldRect(double z, Size o, Size viewportSize, double margin) {
    if (!(z > 0) || !(viewportSize.width >= 1) || !(viewportSize.height >= 1))
        return Rect::infinite();
    const Rect g = grownViewport(viewportSize, margin);
    return Rect((g.origin.x - o.width) / z, (g.origin.y - o.height) / z, g.size.width / z, g.size.height / z);
}

bool isWorldRectVisible(const Rect& rect, double z, Size o, Size viewportSize, double margin) {
    if (!(viewportSize.width >= 1) || !(viewportSize.height >= 1))
        return true;
    return worldRectToScreenRect(rect, z, o).intersects(grownViewport(viewportSize, margin));
}

Point contentPointToViewportPoint(Point p, Size c) {
    return {p.x - c.width, p.y - c.height};
}

Point viewportPointToContentPoint(Point p, Size c) {
    return {p.x + c.width, p.y + c.height};
}

Point contentPointToWorldPoint(Point p, double zoomScale) {
    const double z = guarded(zoomScale);
    return {p.x / z, p.y / z};
}

Rect contentRectToWorldRect(const Rect& r, double zoomScale) {
    const double z = guarded(zoomScale);
    return Rect(r.origin.x / z, r.origin.y / z, r.width() / z, r.height() / z);
}

Point contentOffsetCenteringInfiniteCanvas(double e, Size s) {
    return {e - 0.5 * s.width, e - 0.5 * s.height};
}

Point contentOffsetCenteringWorldPoint(Point p, Size s, double z) {
    return {p.x * z - 0.5 * s.width, p.y * z - 0.5 * s.height};
}

Rect boundsCentered(Point c, Size s) {
    return Rect(c.x - 0.5 * s.width, c.y - 0.5 * s.height, s.width, s.height);
}

Size viewportSize(const std::optional<ViewportViewInfo>& view, Size fallback) {
    if (!view)
        return fallback;
    if (const auto& screen = view->windowScreenSize; screen && screen->width > 0 && screen->height > 0)
        return *screen;
    if (view->boundsSize.width > 0 && view->boundsSize.height > 0)
        return view->boundsSize;
    return fallback;
}

std::ostream& operator<<(std::ostream& os, const AffineTransform& t) {
    return os << "[" << t.a << ", " << t.b << ", " << t.c << ", " << t.d << ", " << t.tx << ", " << t.ty
              << "]";
}

} // namespace vorn
