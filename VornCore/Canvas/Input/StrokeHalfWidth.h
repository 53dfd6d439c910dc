#pragma once

// The half width of an ink stroke at one sample, as the ink store draws it:
// (0.25 + 0.75 × p^0.55) × baseWidth × 0.5 with p the pressure limited to
// [0, 1], in 32-bit floating point so that every caller agrees to the bit.

namespace vorn::StrokeGeometry {

float halfWidth(float pressure, float baseWidth);

} // namespace vorn::StrokeGeometry
