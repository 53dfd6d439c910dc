#pragma once

// Spacing and size of the canvas's background dots, fixed in world space.
// When zooming out would bring dots closer than 10 view points, every other
// row and column is dropped, as often as needed. A zoom at or below 0.0001
// counts as 0.0001. Pure functions.

namespace vorn::DotGridGeometry {

inline constexpr double worldSpacing = 16;
inline constexpr double worldDotDiameter = 1.5;
inline constexpr double minScreenSpacing = 10;
inline constexpr double minDotDiameter = 1;

// 16 times the smallest power of two whose view distance is at least 10.
double worldStride(double zoomScale);
double screenSpacing(double zoomScale);
// View points, at least 1.
double dotDiameter(double zoomScale);

} // namespace vorn::DotGridGeometry
