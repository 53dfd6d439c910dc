#pragma once

// A one-shot timer behind a small interface, so recognisers that wait for the
// pen to rest can be driven by a manual clock in tests.
//
// A scheduled timer fires its action at most once, on the thread that
// scheduled it, unless it is invalidated or destroyed first. Destroying the
// timer invalidates it, so an owner that keeps its timer in a member is never
// called after it is gone. The action may destroy the timer that fired it.

#include <functional>
#include <memory>

namespace vorn {

class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void invalidate() = 0;
};

class OneShotTimerScheduler {
public:
    virtual ~OneShotTimerScheduler() = default;
    [[nodiscard]] virtual std::unique_ptr<OneShotTimer> schedule(double seconds,
                                                                 std::function<void()> action) = 0;
};

// Timers on the calling thread's Qt event loop (the GUI thread in the app).
std::shared_ptr<OneShotTimerScheduler> qtOneShotTimerScheduler();

} // namespace vorn
