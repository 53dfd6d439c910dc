#include "VornCore/Canvas/Presentation/VisibleCanvas.h"

#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/ZoomLimits.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

double nonNegative(double v) {
    return v > 0 ? v : 0;
}

Rect viewportWorldRect(double zoom, Size pan, Size viewport, double margin) {
    const Rect g = Rect(0, 0, viewport.width, viewport.height).insetBy(-margin, -margin);
    return Rect((g.origin.x - pan.width) / zoom, (g.origin.y - pan.height) / zoom, g.size.width / zoom,
                g.size.height / zoom);
}

} // namespace

Rect VisibleCanvas::rect() const {
    return Rect(leadingInset, topInset, nonNegative(viewportSize.width - leadingInset - trailingInset),
                nonNegative(viewportSize.height - topInset));
}

Size VisibleCanvas::panCentering(Point worldPoint, double zoomScale) const {
    const Rect r = rect();
    return {r.midX() - worldPoint.x * zoomScale, r.midY() - worldPoint.y * zoomScale};
}

std::optional<FittedViewport> VisibleCanvas::fittedViewport(const Rect& contentRect, double padding) const {
    if (!std::isfinite(padding) || padding < 0)
        return std::nullopt;
    const Rect area = rect();
    const Rect inner = area.insetBy(padding, padding);
    if (inner.isNull() || !std::isfinite(inner.width()) || !std::isfinite(inner.height()) ||
        !(inner.width() > 0) || !(inner.height() > 0))
        return std::nullopt;
    if (contentRect.isNull() || contentRect.isInfinite())
        return std::nullopt;
    for (double v : {contentRect.minX(), contentRect.minY(), contentRect.midX(), contentRect.midY(),
                     contentRect.width(), contentRect.height()})
        if (!std::isfinite(v))
            return std::nullopt;

    const double scaleX = contentRect.width() > 0 ? inner.width() / contentRect.width()
                                                  : std::numeric_limits<double>::infinity();
    const double scale =
        contentRect.height() > 0 ? std::min(scaleX, inner.height() / contentRect.height()) : scaleX;
    const double zoom = scale > 1 ? 1.0 : std::max(scale, ZoomLimits::minimumScale);
    const Size pan{area.midX() - contentRect.midX() * zoom, area.midY() - contentRect.midY() * zoom};
    const bool fits = contentRect.width() * zoom <= inner.width() + 0.001 &&
                      contentRect.height() * zoom <= inner.height() + 0.001;
    return FittedViewport{zoom, pan, fits};
}

std::optional<Size> VisibleCanvas::revealPan(const Rect& worldRect, double zoomScale, Size panOffset) const {
    if (!(trailingInset > 0))
        return std::nullopt;
    const Rect s = worldRectToScreenRect(worldRect, zoomScale, panOffset);
    if (!(s.width() > 0))
        return std::nullopt;
    const double edge = viewportSize.width - trailingInset;
    const double hidden = std::max(0.0, std::min(viewportSize.width, s.maxX()) - std::max(s.minX(), edge));
    if (!(hidden > s.width() * 0.5))
        return std::nullopt;
    double dx = (edge - revealMargin) - s.maxX();
    const double leading = rect().minX();
    if (leading > s.minX() + dx)
        dx = leading - s.minX();
    return Size{panOffset.width + dx, panOffset.height};
}

WorldRenderWindowPolicy::WorldRenderWindowPolicy(double retained, double refresh)
    : retainedMargin(retained), refreshMargin(refresh) {
    assert(0 <= refreshMargin && refreshMargin <= retainedMargin);
}

std::optional<Rect> WorldRenderWindowPolicy::replacementWindow(const std::optional<Rect>& current,
                                                               double zoomScale, Size panOffset,
                                                               Size viewportSize, bool force) const {
    if (!(zoomScale > 0) || !(viewportSize.width >= 1) || !(viewportSize.height >= 1))
        return std::nullopt;
    const Rect needed = viewportWorldRect(zoomScale, panOffset, viewportSize, refreshMargin);
    if (!force && current && current->contains(needed))
        return std::nullopt;
    return viewportWorldRect(zoomScale, panOffset, viewportSize, retainedMargin);
}

} // namespace vorn
