#include "VornCore/Canvas/Input/StrokeHalfWidth.h"

#include <cmath>

namespace vorn::StrokeGeometry {

float halfWidth(float pressure, float baseWidth) {
    // NaN pressure counts as 0, like any pressure at or below 0.
    const float p = pressure > 1.0f ? 1.0f : (pressure > 0.0f ? pressure : 0.0f);
    return (0.25f + 0.75f * std::pow(p, 0.55f)) * baseWidth * 0.5f;
}

} // namespace vorn::StrokeGeometry
