#pragma once

// One input sample of an ink stroke, in world points. Only the values live
// here; the width curve and the rest of the stroke geometry are the ink
// store's.

#include "VornCore/Base/Geometry.h"

#include <cstdint>
#include <optional>

namespace vorn::StrokeGeometry {

struct Sample {
    Point point{};
    float pressure = 0.5f;             // normalised 0...1; clamped where used
    std::optional<std::int64_t> tMs{}; // milliseconds
    std::optional<double> azimuth{};   // radians
    std::optional<double> altitude{};  // radians

    friend bool operator==(const Sample&, const Sample&) = default;
};

} // namespace vorn::StrokeGeometry
