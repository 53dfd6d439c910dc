#include "VornCore/Canvas/Presentation/DotGridGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorn::DotGridGeometry {

namespace {
double guarded(double zoomScale) {
    return std::max(zoomScale, 0.0001);
}
} // namespace

double worldStride(double zoomScale) {
    const double ratio = minScreenSpacing / (worldSpacing * guarded(zoomScale));
    if (!(ratio > 1))
        return worldSpacing;
    return worldSpacing * std::exp2(std::ceil(std::log2(ratio)));
}

double screenSpacing(double zoomScale) {
    return worldStride(zoomScale) * guarded(zoomScale);
}

double dotDiameter(double zoomScale) {
    if (zoomScale <= 0.0001)
        return minDotDiameter;
    return std::max(minDotDiameter, worldDotDiameter * zoomScale);
}

} // namespace vorn::DotGridGeometry
