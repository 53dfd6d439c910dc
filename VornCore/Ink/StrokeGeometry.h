#pragma once

// The pure geometry between ink samples and pixels: one input sample, a
// clock that turns input timestamps into stroke-relative milliseconds, the
// pressure-to-width curve, the densification of samples into a smooth centre
// line (uniform Catmull-Rom) with a half width at every point, and the
// expansion of that line into the left/right vertex pairs of a triangle
// strip. The eraser, bitmap drawing and the GPU strip share the width curve,
// so ink is erased exactly where it is drawn.
//
// Widths, step counts and strip vertices are single precision; only the
// centre line's positions are double. densify and expandToStrip allocate
// nothing but their result.

#include "VornCore/Base/Geometry.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::StrokeGeometry {

struct Sample {
    Point point{};
    float pressure = 0.5f;             // normalised 0...1; clamped where used
    std::optional<std::int64_t> tMs{}; // milliseconds
    std::optional<double> azimuth{};   // radians
    std::optional<double> altitude{};  // radians

    friend bool operator==(const Sample&, const Sample&) = default;
};

// Turns a stream of timestamps (seconds, any fixed epoch) into never-decreasing
// milliseconds from the first one.
class StrokeTimestampClock {
public:
    std::int64_t milliseconds(double at);

private:
    std::optional<double> origin_;
    std::int64_t lastTMs_ = 0;
};

struct CenterlinePoint {
    Point point;
    float halfWidth = 0;

    friend bool operator==(const CenterlinePoint&, const CenterlinePoint&) = default;
};

struct StripVertex {
    float x = 0;
    float y = 0;

    friend bool operator==(const StripVertex&, const StripVertex&) = default;
};

struct StripPair {
    StripVertex left;
    StripVertex right;

    friend bool operator==(const StripPair&, const StripPair&) = default;
};

// baseWidth × 0.5 × (p^0.55 × 0.75 + 0.25) with p clamped to [0, 1] (NaN counts as 0).
float halfWidth(float pressure, float baseWidth);
// Uniform Catmull-Rom with tension one half: p1 at t = 0, p2 at t = 1.
Point catmullRom(Point p0, Point p1, Point p2, Point p3, float t);
// The smooth centre line through every sample, ending exactly at the last;
// empty for fewer than two samples. Each segment gives max(⌊d / step⌋, 2)
// points (or that count when 3 or more), plus the last sample.
std::vector<CenterlinePoint> densify(const std::vector<Sample>& samples, float baseWidth, float stepSize);
// One left/right pair per centre-line point, offset along the normal of the
// neighbours' tangent; square ends, no joins. Empty for fewer than two points.
std::vector<StripPair> expandToStrip(const std::vector<CenterlinePoint>& centerline);

} // namespace vorn::StrokeGeometry
