#pragma once

// A published point that glides towards a target, one step per display
// refresh, and stops once it is close enough. The owner sets `target`
// (and, before a new glide, usually `displayed` to the current value of
// what it animates), calls startTicking() and observes displayedChanged.
//
// The approach is exponential with the time constant τ = 0.05 s and does not
// depend on the refresh rate: after t seconds of steady ticking the remaining
// distance is e^(−t/τ) of the starting one. Each step measures the real time
// since the previous one; steps closer together than a quarter of the
// refresh interval count as that quarter, so the point always moves.
//
// The "display link" is a precise QTimer at stepsPerSecond; the media clock
// is a QElapsedTimer (tests may install their own clock). The state owns the
// timer and its tick target while it moves and releases both when it stops;
// the tick target reaches the state only through a QPointer, so a step that
// is already due when the state is gone does nothing. GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

class QTimer;

namespace vorn {

// The timer's receiver: calls its callback on every step. It can only be
// made with its callback.
class PresentationFollowTick final : public QObject {
    Q_OBJECT
public:
    explicit PresentationFollowTick(std::function<void()> onTick, QObject* parent = nullptr)
        : QObject(parent), onTick_(std::move(onTick)) {}

    void step() {
        if (onTick_)
            onTick_();
    }

private:
    std::function<void()> onTick_;
};

class PresentationFollowState final : public QObject {
    Q_OBJECT
public:
    // Seconds on a monotonic clock.
    using MediaClock = std::function<double()>;

    // A distance below this ends the glide with a snap onto the target.
    static constexpr double snapDistance = 0.35;

    explicit PresentationFollowState(double stepsPerSecond, QObject* parent = nullptr);
    ~PresentationFollowState() override;

    double stepsPerSecond() const { return stepsPerSecond_; }
    double smoothingTimeConstant() const { return smoothingTimeConstant_; }
    double lastTickTime() const { return lastTickTime_; }

    Point displayed() const { return displayed_; }
    // Publishes every change.
    void setDisplayed(Point point);
    Point target() const { return target_; }
    void setTarget(Point point) { target_ = point; }

    bool isTicking() const { return displayLink_ != nullptr; }
    // Starts the timer (replacing a running one); the first step measures
    // from now.
    void startTicking();
    // Stops and releases the timer; harmless when idle.
    void stopTicking();
    // One step; the timer calls it. Public so that tests step by hand.
    void tick();

    // Replaces the media clock (tests); an empty clock restores the default.
    void setMediaClock(MediaClock clock);
    // The timer's interval in milliseconds (at least 1).
    int tickIntervalMilliseconds() const;

signals:
    void displayedChanged(vorn::Point displayed);

private:
    double now() const;

    Point displayed_;
    Point target_;
    std::unique_ptr<QTimer> displayLink_;
    std::unique_ptr<PresentationFollowTick> tickTarget_;
    double lastTickTime_ = 0;
    double stepsPerSecond_;
    double smoothingTimeConstant_ = 0.05;
    QElapsedTimer elapsed_;
    MediaClock clock_;
};

} // namespace vorn
