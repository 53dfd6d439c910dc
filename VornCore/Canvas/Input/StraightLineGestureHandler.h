#pragma once

// Recognises a roughly straight pencil stroke held still: once the tip has
// rested for ghostDelay, the stroke is offered as a straight line (snapped to
// the horizontal or vertical when close to them) through the delegate, and
// withdrawn when the tip drifts holdDriftViewport or more from where it
// rested. Lift and reset clear the handler without telling the delegate.
//
// Main thread only. The stillness timer comes from the scheduler given at
// construction; the handler owns it, so a destroyed handler is never called.
// The delegate is not owned: its owner clears it or outlives the handler.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Canvas/Input/OneShotTimer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class StraightLineGestureDelegate {
public:
    virtual ~StraightLineGestureDelegate() = default;
    // The line now offered, or nothing when the offer is withdrawn.
    virtual void straightLineCandidateChanged(const std::optional<ArmedLine>& line) = 0;
};

class StraightLineGestureHandler {
public:
    // The canvas input view passes 0.25 s, 60, 0.92, 4 and 8°.
    StraightLineGestureHandler(double ghostDelay, double minimumLengthViewport, double minimumStraightness,
                               double holdDriftViewport, double axisSnapDegrees,
                               std::shared_ptr<OneShotTimerScheduler> scheduler = qtOneShotTimerScheduler());
    StraightLineGestureHandler(const StraightLineGestureHandler&) = delete;
    StraightLineGestureHandler& operator=(const StraightLineGestureHandler&) = delete;

    void handlePenDown(Point at, const std::string& colorHex, bool isEligible);
    void handleTouchesMoved(Point position, double zoomScale);
    void handlePencilLift();
    void reset() { handlePencilLift(); }

    StraightLineGestureDelegate* delegate = nullptr;
    // Asked before a line is offered; true suppresses the offer.
    std::function<bool()> isConsumedByOtherGesture;

    const double ghostDelay;
    const double minimumLengthViewport;
    const double minimumStraightness;
    const double holdDriftViewport;
    const double axisSnapRadians;
    static constexpr double stillnessEpsilonViewport = 1;

    const std::vector<Point>& pointsWorld() const { return pointsWorld_; }
    const std::string& colorHex() const { return colorHex_; }
    bool isEligible() const { return isEligible_; }
    bool isPenDown() const { return isPenDown_; }
    double lastZoomScale() const { return lastZoomScale_; }
    // The line on offer, while one is.
    std::optional<ArmedLine> offeredLine() const;
    // A stillness timer is held (pending, or fired and not yet replaced).
    bool hasStillnessTimer() const { return stillnessTimer_ != nullptr; }

    // The line the points would give at this zoom, if any.
    std::optional<ArmedLine> candidateLine(double zoomScale) const;

private:
    struct Candidate {
        ArmedLine line;
        Point holdAnchorWorld;
    };

    void clear();
    void restartStillnessTimer();
    void stillnessCheck();

    std::shared_ptr<OneShotTimerScheduler> scheduler_;
    std::vector<Point> pointsWorld_;
    std::string colorHex_ = "#000000";
    bool isEligible_ = false;
    bool isPenDown_ = false;
    std::optional<Candidate> candidate_; // the phase: idle when empty
    std::unique_ptr<OneShotTimer> stillnessTimer_;
    double lastZoomScale_ = 1;
};

} // namespace vorn
