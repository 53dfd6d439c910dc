#include "VornCore/Canvas/Input/VectorEraser.h"

#include "VornCore/Canvas/Input/StrokeHalfWidth.h"

#include <algorithm>
#include <cmath>

namespace vorn::VectorEraser {

double worldRadius(double forViewportRadius, double zoomScale) {
    if (!(forViewportRadius > 0))
        return 0;
    if (zoomScale > 0 && std::isfinite(zoomScale))
        return forViewportRadius / zoomScale;
    return forViewportRadius;
}

bool strokeIntersectsCircle(const InkStroke& stroke, Point center, double radius) {
    const auto& samples = stroke.samples;
    if (samples.empty())
        return false;
    const float base = float(stroke.width);
    double previousHalf = StrokeGeometry::halfWidth(samples[0].pressure, base);
    if (center.distance(samples[0].point) <= previousHalf + radius)
        return true;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Point a = samples[i - 1].point, b = samples[i].point;
        const double half = StrokeGeometry::halfWidth(samples[i].pressure, base);
        const Point ab = b - a;
        const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
        double d;
        if (lengthSquared > 0) {
            const Point ac = center - a;
            const double t = std::clamp((ac.x * ab.x + ac.y * ab.y) / lengthSquared, 0.0, 1.0);
            d = center.distance(a + ab * t);
        } else {
            d = center.distance(a);
        }
        if (d <= std::max(previousHalf, half) + radius)
            return true;
        previousHalf = half;
    }
    return false;
}

Result erasingStrokes(std::span<const InkStroke> in, Point center, double radius) {
    Result result;
    if (!(radius > 0) || in.empty()) {
        result.strokes.assign(in.begin(), in.end());
        return result;
    }
    result.strokes.reserve(in.size());
    for (const InkStroke& stroke : in) {
        if (strokeIntersectsCircle(stroke, center, radius))
            result.removedStrokeIDs.push_back(stroke.id);
        else
            result.strokes.push_back(stroke);
    }
    return result;
}

} // namespace vorn::VectorEraser
