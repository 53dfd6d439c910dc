#include "Vorn/Theme/SpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

SpringAnimation::SpringAnimation(double response, double dampingFraction, QObject* parent)
    : QObject(parent), response_(std::max(response, 0.01)), damping_(std::clamp(dampingFraction, 0.0, 1.0)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &SpringAnimation::tick);
}

void SpringAnimation::setValue(double value) {
    timer_.stop();
    value_ = value;
    target_ = value;
    velocity_ = 0;
    emit valueChanged(value_);
}

void SpringAnimation::animateTo(double target) {
    target_ = target;
    startDisplacement_ = value_ - target;
    startVelocity_ = velocity_;
    clock_.start();
    if (startDisplacement_ == 0 && startVelocity_ == 0) {
        timer_.stop();
        emit finished();
        return;
    }
    timer_.start();
}

void SpringAnimation::tick() {
    // Closed form of x'' + 2ζω x' + ω² x = 0 for the displacement x from the
    // target, with ω = 2π / response.
    const double t = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    const double omega = 2 * std::numbers::pi / response_;
    const double x0 = startDisplacement_;
    const double v0 = startVelocity_;
    double x = 0;
    double v = 0;
    const double decay = std::exp(-damping_ * omega * t);
    if (damping_ < 1) {
        const double wd = omega * std::sqrt(1 - damping_ * damping_);
        const double a = x0;
        const double b = (v0 + damping_ * omega * x0) / wd;
        const double c = std::cos(wd * t);
        const double s = std::sin(wd * t);
        x = decay * (a * c + b * s);
        v = decay * ((b * wd - damping_ * omega * a) * c - (a * wd + damping_ * omega * b) * s);
    } else {
        const double b = v0 + omega * x0;
        x = decay * (x0 + b * t);
        v = decay * (b - omega * (x0 + b * t));
    }
    const double scale = std::max(std::abs(x0), 1.0);
    const bool settled = std::abs(x) < 1e-3 * scale && std::abs(v) < 1e-2 * scale;
    if (settled) {
        timer_.stop();
        value_ = target_;
        velocity_ = 0;
        emit valueChanged(value_);
        emit finished();
        return;
    }
    value_ = target_ + x;
    velocity_ = v;
    emit valueChanged(value_);
}

} // namespace vorn
