#pragma once

// The drawn curve of a link: one quadratic Bézier from `source` through
// `control` to `target`, in world points. The shaft is the stroked part: the
// sub-curve from `source` (control `shaftControl`) to `shaftTarget`, which
// stops short of `target` when the end is held back by a gap (annotation
// links). `midpoint` is the point at t = 0.5, the label anchor.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/LinkEndpointRole.h"

#include <iosfwd>
#include <limits>

namespace vorn {

struct LinkCurve {
    Point source;
    Point target;
    Point control;
    Point shaftControl;
    Point shaftTarget;
    double sourceArrowSizeLimitWorld = std::numeric_limits<double>::max();
    double targetArrowSizeLimitWorld = std::numeric_limits<double>::max();
    Point midpoint;
    Point unbentSource;
    Point unbentTarget;

    // Both arrow limits unbounded; a targetGap > 0 holds the shaft back from
    // the target by that distance (at most half the last control-to-target leg).
    static LinkCurve make(Point source, Point target, Point control, Point midpoint, Point unbentSource,
                          Point unbentTarget, double targetGap);

    // min(zoom * limit, max(8 * zoom, 6)) view points.
    double arrowSizeViewport(LinkGeometry::EndpointRole endpoint, double zoomScale) const;

    friend bool operator==(const LinkCurve&, const LinkCurve&) = default;
};

std::ostream& operator<<(std::ostream& os, const LinkCurve& curve);

} // namespace vorn
