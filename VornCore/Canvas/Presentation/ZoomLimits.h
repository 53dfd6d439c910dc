#pragma once

// The range of a canvas's zoom scale (view points per world point). Every
// place that clamps a zoom, restores a saved one or fits content into view
// uses these two values.

namespace vorn::ZoomLimits {

inline constexpr double minimumScale = 0.4;
inline constexpr double maximumScale = 5.0;

} // namespace vorn::ZoomLimits
