#include "VornCore/Canvas/Input/StraightLineGestureHandler.h"

#include "VornCore/Canvas/Input/StrokeShapeFitting.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace vorn {

StraightLineGestureHandler::StraightLineGestureHandler(double ghostDelay, double minimumLengthViewport,
                                                       double minimumStraightness, double holdDriftViewport,
                                                       double axisSnapDegrees,
                                                       std::shared_ptr<OneShotTimerScheduler> scheduler)
    : ghostDelay(ghostDelay), minimumLengthViewport(minimumLengthViewport),
      minimumStraightness(minimumStraightness), holdDriftViewport(holdDriftViewport),
      axisSnapRadians(axisSnapDegrees * std::numbers::pi / 180), scheduler_(std::move(scheduler)) {
    assert(scheduler_);
}

std::optional<ArmedLine> StraightLineGestureHandler::offeredLine() const {
    if (!candidate_)
        return std::nullopt;
    return candidate_->line;
}

void StraightLineGestureHandler::clear() {
    stillnessTimer_.reset();
    pointsWorld_.clear();
    isEligible_ = false;
    isPenDown_ = false;
    candidate_.reset();
}

void StraightLineGestureHandler::handlePenDown(Point at, const std::string& colorHex, bool isEligible) {
    clear();
    pointsWorld_ = {at};
    colorHex_ = colorHex;
    isEligible_ = isEligible;
    isPenDown_ = true;
}

void StraightLineGestureHandler::handlePencilLift() {
    clear();
}

void StraightLineGestureHandler::handleTouchesMoved(Point position, double zoomScale) {
    if (!isPenDown_)
        return;
    const std::optional<Point> previous =
        pointsWorld_.empty() ? std::nullopt : std::optional<Point>(pointsWorld_.back());
    pointsWorld_.push_back(position);
    lastZoomScale_ = zoomScale;
    if (!isEligible_)
        return;

    if (candidate_) {
        if (zoomScale * position.distance(candidate_->holdAnchorWorld) < holdDriftViewport)
            return;
        stillnessTimer_.reset();
        candidate_.reset();
        if (delegate)
            delegate->straightLineCandidateChanged(std::nullopt);
        restartStillnessTimer();
        return;
    }

    if (previous && zoomScale * position.distance(*previous) > stillnessEpsilonViewport)
        restartStillnessTimer(); // the tip is moving
    else if (!stillnessTimer_)
        restartStillnessTimer();
}

void StraightLineGestureHandler::restartStillnessTimer() {
    stillnessTimer_.reset();
    stillnessTimer_ = scheduler_->schedule(ghostDelay, [this] { stillnessCheck(); });
}

void StraightLineGestureHandler::stillnessCheck() {
    // The fired timer stays in stillnessTimer_: resting moves do not start
    // another check until the tip moves beyond the epsilon.
    if (!isPenDown_ || candidate_)
        return;
    if (isConsumedByOtherGesture && isConsumedByOtherGesture())
        return;
    auto line = candidateLine(lastZoomScale_);
    if (!line)
        return;
    candidate_ = Candidate{*line, pointsWorld_.back()};
    if (delegate)
        delegate->straightLineCandidateChanged(*line);
}

std::optional<ArmedLine> StraightLineGestureHandler::candidateLine(double zoomScale) const {
    if (pointsWorld_.empty())
        return std::nullopt;
    const Point start = pointsWorld_.front();
    Point end = pointsWorld_.back();
    if (zoomScale * polylineLength(pointsWorld_) < minimumLengthViewport)
        return std::nullopt;
    if (strokeStraightness(pointsWorld_) < minimumStraightness)
        return std::nullopt;
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double t = std::tan(axisSnapRadians);
    if (std::abs(dx) * t >= std::abs(dy))
        end = {end.x, start.y};
    else if (std::abs(dx) <= std::abs(dy) * t)
        end = {start.x, end.y};
    return ArmedLine{start, end, colorHex_};
}

} // namespace vorn
