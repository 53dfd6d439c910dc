#include "kivo-internal/wall_clock.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace kivo {

std::int64_t SystemWallClock::now_ms() const {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const auto ns = duration_cast<nanoseconds>(since).count();
    if (ns < 0) {
        return 0;
    }
    const auto secs = ns / 1'000'000'000;
    const auto sub = ns % 1'000'000'000;
    const double ms = static_cast<double>(secs) * 1000.0 + static_cast<double>(sub / 1'000'000);
    if (std::isnan(ms)) {
        return 0;
    }
    if (ms >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(ms);
}

std::shared_ptr<const WallClock> system_wall_clock() {
    static const auto clock = std::make_shared<SystemWallClock>();
    return clock;
}

} // namespace kivo
