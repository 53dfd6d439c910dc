#include "VornCore/Canvas/Input/VectorEraser.h"

#include "VornCore/Ink/StrokeGeometry.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vorn::VectorEraser {

double worldRadius(double forViewportRadius, double zoomScale) {
    if (!(forViewportRadius > 0))
        return 0;
    if (zoomScale > 0 && std::isfinite(zoomScale))
        return forViewportRadius / zoomScale;
    return forViewportRadius;
}

namespace {

// True when no sample lies within reach of the box test: the distance from
// the centre to the samples' box exceeds the largest half width plus the
// radius. halfWidth never exceeds |base| / 2 (pressure is clamped to 1). The
// slack covers the rounding of the closest point of a segment, which can sit
// an ulp outside the box; NaN anywhere keeps the stroke for the exact test.
bool outOfReach(const std::vector<StrokeGeometry::Sample>& samples, float base, Point center, double radius) {
    double minX = samples[0].point.x, maxX = minX, minY = samples[0].point.y, maxY = minY;
    for (const auto& s : samples) {
        minX = std::min(minX, s.point.x);
        maxX = std::max(maxX, s.point.x);
        minY = std::min(minY, s.point.y);
        maxY = std::max(maxY, s.point.y);
    }
    const double dx = std::max({minX - center.x, center.x - maxX, 0.0});
    const double dy = std::max({minY - center.y, center.y - maxY, 0.0});
    const double reach = std::abs(double(base)) * 0.5 + radius;
    const double slack = 1e-9 * (1 + std::abs(center.x) + std::abs(center.y) + reach);
    const double limit = reach + slack;
    return dx * dx + dy * dy > limit * limit;
}

} // namespace

bool strokeIntersectsCircle(const InkStroke& stroke, Point center, double radius) {
    const auto& samples = stroke.samples;
    if (samples.empty())
        return false;
    const float base = float(stroke.width);
    if (outOfReach(samples, base, center, radius))
        return false;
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
    if (!(radius > 0))
        return result;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (strokeIntersectsCircle(in[i], center, radius)) {
            result.removedIndices.push_back(i);
            result.removedStrokeIDs.push_back(in[i].id);
        }
    }
    return result;
}

void removeErased(std::vector<InkStroke>& strokes, const Result& erased) {
    assert(std::is_sorted(erased.removedIndices.begin(), erased.removedIndices.end()));
    assert(erased.removedIndices.empty() || erased.removedIndices.back() < strokes.size());
    if (erased.removedIndices.empty())
        return;
    auto removed = erased.removedIndices.begin();
    std::size_t kept = *removed;
    for (std::size_t i = *removed; i < strokes.size(); ++i) {
        if (removed != erased.removedIndices.end() && *removed == i) {
            while (removed != erased.removedIndices.end() && *removed == i)
                ++removed;
            continue;
        }
        strokes[kept++] = std::move(strokes[i]);
    }
    strokes.resize(kept);
}

} // namespace vorn::VectorEraser
