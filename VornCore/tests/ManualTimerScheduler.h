#pragma once

// A timer scheduler driven by the test: timers fire only when the test says so.

#include "VornCore/Canvas/Input/OneShotTimer.h"

#include <functional>
#include <memory>
#include <vector>

namespace vorn::testing {

class ManualTimerScheduler final : public OneShotTimerScheduler {
public:
    struct Entry {
        double seconds = 0;
        std::function<void()> action;
        bool pending = true; // neither fired nor invalidated
    };

    std::unique_ptr<OneShotTimer> schedule(double seconds, std::function<void()> action) override {
        auto entry = std::make_shared<Entry>(Entry{seconds, std::move(action), true});
        entries.push_back(entry);
        return std::make_unique<Timer>(entry);
    }

    int pendingCount() const {
        int n = 0;
        for (const auto& e : entries)
            n += e->pending ? 1 : 0;
        return n;
    }

    // Fires every pending timer, as if their delay had passed; returns how many fired.
    int fireAll() {
        int fired = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto entry = entries[i];
            if (!entry->pending)
                continue;
            entry->pending = false;
            ++fired;
            entry->action();
        }
        return fired;
    }

    std::vector<std::shared_ptr<Entry>> entries;

private:
    class Timer final : public OneShotTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        ~Timer() override { entry_->pending = false; }
        void invalidate() override { entry_->pending = false; }

    private:
        std::shared_ptr<Entry> entry_;
    };
};

} // namespace vorn::testing
