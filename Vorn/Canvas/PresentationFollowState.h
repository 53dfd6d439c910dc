#pragma once

// Smooth following of a moving anchor (the link style inspector follows its
// link). The displayed point eases toward the target with a time constant;
// the owner advances it with step(). GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <cmath>
#include <optional>

namespace vorn {

class PresentationFollowState final : public QObject {
    Q_OBJECT
public:
    explicit PresentationFollowState(double stepsPerSecond, QObject* parent = nullptr)
        : QObject(parent), stepsPerSecond_(stepsPerSecond) {}

    double stepsPerSecond() const { return stepsPerSecond_; }
    double smoothingTimeConstant() const { return smoothingTimeConstant_; }
    Point displayedPoint() const { return displayedPoint_; }
    const std::optional<Point>& target() const { return target_; }

    void setTarget(std::optional<Point> target) { target_ = target; }
    // Jumps to the target.
    void snap() {
        if (target_)
            setDisplayed(*target_);
    }
    // One step of 1/stepsPerSecond seconds toward the target.
    void step() {
        if (!target_)
            return;
        const double dt = 1.0 / stepsPerSecond_;
        const double alpha = 1.0 - std::exp(-dt / smoothingTimeConstant_);
        setDisplayed(Point{displayedPoint_.x + (target_->x - displayedPoint_.x) * alpha,
                           displayedPoint_.y + (target_->y - displayedPoint_.y) * alpha});
    }

signals:
    void displayedPointChanged(vorn::Point point);

private:
    void setDisplayed(Point point) {
        displayedPoint_ = point;
        emit displayedPointChanged(point);
    }

    double stepsPerSecond_;
    double smoothingTimeConstant_ = 0.05;
    Point displayedPoint_;
    std::optional<Point> target_;
};

} // namespace vorn
