#include "VornCore/Canvas/Input/PencilCircleHoldDetector.h"

#include "VornCore/Canvas/Input/CanvasInputPolicy.h"

namespace vorn {

namespace {

// Only the points matter to the classifier.
StrokeGeometry::Sample sampleAt(Point p) {
    return {p, 0.5f, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

void PencilCircleHoldDetector::begin(Point at) {
    strokeSamples.begin(sampleAt(at));
    holdAnchorWorld = at;
    hasStroke = true;
}

bool PencilCircleHoldDetector::append(Point point, double zoomScale) {
    if (!hasStroke)
        return false;
    strokeSamples.append(sampleAt(point));
    if (!holdAnchorWorld) {
        holdAnchorWorld = point;
        return false;
    }
    if (zoomScale * point.distance(*holdAnchorWorld) >= CanvasInputPolicy::circleHoldDriftViewport) {
        holdAnchorWorld = point;
        return true;
    }
    return false;
}

std::optional<ArmedCircle> PencilCircleHoldDetector::fit() const {
    auto info = strokeSamples.preview();
    if (!info)
        return std::nullopt;
    return ArmedCircle{info->boundsWorld, strokeSamples.pathWorld(), info->isClockwise, info->startAngle};
}

void PencilCircleHoldDetector::reset() {
    strokeSamples.cancel();
    holdAnchorWorld.reset();
    hasStroke = false;
}

} // namespace vorn
