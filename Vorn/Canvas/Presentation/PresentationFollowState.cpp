#include "Vorn/Canvas/Presentation/PresentationFollowState.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vorn {

PresentationFollowState::PresentationFollowState(double stepsPerSecond, QObject* parent)
    : QObject(parent), stepsPerSecond_(stepsPerSecond) {
    elapsed_.start();
}

PresentationFollowState::~PresentationFollowState() {
    stopTicking();
}

void PresentationFollowState::setDisplayed(Point point) {
    displayed_ = point;
    emit displayedChanged(point);
}

double PresentationFollowState::now() const {
    if (clock_)
        return clock_();
    return static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
}

void PresentationFollowState::setMediaClock(MediaClock clock) {
    clock_ = std::move(clock);
}

int PresentationFollowState::tickIntervalMilliseconds() const {
    if (!(stepsPerSecond_ > 0) || !std::isfinite(stepsPerSecond_))
        return 1;
    return std::max(1, static_cast<int>(std::lround(1000.0 / stepsPerSecond_)));
}

void PresentationFollowState::startTicking() {
    lastTickTime_ = now();
    const QPointer<PresentationFollowState> self(this);
    auto tickTarget = std::make_unique<PresentationFollowTick>([self] {
        if (self)
            self->tick();
    });
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(tickIntervalMilliseconds());
    connect(timer.get(), &QTimer::timeout, tickTarget.get(), &PresentationFollowTick::step);
    timer->start();
    // A running timer and its target are replaced.
    stopTicking();
    tickTarget_ = std::move(tickTarget);
    displayLink_ = std::move(timer);
}

void PresentationFollowState::stopTicking() {
    // The step that stops the glide runs inside the timer's timeout and the
    // tick target's call, so both are deleted from the event loop, after it.
    if (displayLink_) {
        displayLink_->stop();
        displayLink_.release()->deleteLater();
    }
    if (tickTarget_)
        tickTarget_.release()->deleteLater();
}

void PresentationFollowState::tick() {
    const double current = now();
    const double previous = lastTickTime_;
    lastTickTime_ = current;

    const Point d = target_ - displayed_;
    const double distance = std::sqrt(d.x * d.x + d.y * d.y);
    if (distance < snapDistance) {
        if (displayed_ != target_)
            setDisplayed(target_);
        stopTicking();
        return;
    }
    const double floor = 1.0 / (4.0 * stepsPerSecond_);
    double dt = current - previous;
    if (dt <= floor)
        dt = floor;
    const double alpha = 1.0 - std::exp(-dt / smoothingTimeConstant_);
    setDisplayed(Point{displayed_.x + alpha * d.x, displayed_.y + alpha * d.y});
}

} // namespace vorn
