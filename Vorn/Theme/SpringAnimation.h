#pragma once

// A number that follows its target like a damped spring, with the response
// (period of the undamped spring, seconds) and damping fraction of the
// interface's springs. Retargeting keeps the current value and velocity, so a
// reversal mid-flight turns around smoothly. `finished` fires once the value
// has settled on its target (the spring is then at rest and the value equals
// the target exactly). Ticks on a precise timer of about 60 Hz. GUI thread.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace vorn {

class SpringAnimation final : public QObject {
    Q_OBJECT

public:
    SpringAnimation(double response, double dampingFraction, QObject* parent = nullptr);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const { return timer_.isActive(); }

    // Jumps to `value` at rest, without animation.
    void setValue(double value);
    // Starts moving towards `target` from the current value and velocity.
    void animateTo(double target);

signals:
    void valueChanged(double value);
    void finished();

private:
    void tick();

    double response_;
    double damping_;
    double value_ = 0;
    double velocity_ = 0;
    double target_ = 0;
    // The motion since the last retarget: displacement and velocity at its start.
    double startDisplacement_ = 0;
    double startVelocity_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

} // namespace vorn
