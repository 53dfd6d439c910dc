#include "VornCore/Canvas/Input/OneShotTimer.h"

#include <QObject>
#include <QTimer>

#include <cmath>

namespace vorn {

namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer(double seconds, std::function<void()> action) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, [action = std::move(action)] { action(); });
        const double ms = std::isfinite(seconds) && seconds > 0 ? std::round(seconds * 1000) : 0;
        timer_->start(int(std::min(ms, 2147483647.0)));
    }
    ~QtOneShotTimer() override {
        // The action may destroy its own timer from inside the timeout signal,
        // so the QTimer is released through the event loop.
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }
    void invalidate() override { timer_->stop(); }

private:
    QTimer* timer_;
};

class QtOneShotTimerScheduler final : public OneShotTimerScheduler {
public:
    std::unique_ptr<OneShotTimer> schedule(double seconds, std::function<void()> action) override {
        return std::make_unique<QtOneShotTimer>(seconds, std::move(action));
    }
};

} // namespace

std::shared_ptr<OneShotTimerScheduler> qtOneShotTimerScheduler() {
    return std::make_shared<QtOneShotTimerScheduler>();
}

} // namespace vorn
