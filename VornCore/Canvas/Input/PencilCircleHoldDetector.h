#pragma once

// Keeps the points of the pencil stroke in progress, says whether the tip
// has drifted from where it last settled (the owner then restarts its hold
// recogniser), and turns the stroke into an ArmedCircle when it classifies
// as a loop.
//
// The sample handler is the owner's and shared with it; it must outlive the
// detector. Main thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Canvas/Input/VornCircleGestureHandler.h"

#include <optional>

namespace vorn {

class PencilCircleHoldDetector {
public:
    explicit PencilCircleHoldDetector(VornCircleGestureHandler& strokeSamples)
        : strokeSamples(strokeSamples) {}

    void begin(Point at);
    // Records the point while a stroke is in progress; true when the tip has
    // drifted circleHoldDriftViewport or more from the anchor, which then moves.
    bool append(Point point, double zoomScale);
    std::optional<ArmedCircle> fit() const;
    void reset();

    VornCircleGestureHandler& strokeSamples;
    std::optional<Point> holdAnchorWorld;
    bool hasStroke = false;
};

} // namespace vorn
