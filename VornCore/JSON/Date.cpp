#include "VornCore/JSON/Date.h"

#include "VornCore/JSON/ISO8601DateFormatter.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>

namespace vorn {

Date Date::now() {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(us) / 1e6);
}

Date Date::fromUnixMilliseconds(std::int64_t ms) {
    // Whole milliseconds from the reference date, divided once, so that the
    // value equals what the ISO reader makes of the same text.
    return {static_cast<double>(ms - static_cast<std::int64_t>(referenceDateUnixSeconds) * 1000) / 1000.0};
}

std::int64_t Date::unixMilliseconds() const {
    return static_cast<std::int64_t>(std::llround(secondsSinceReferenceDate * 1000.0)) +
           static_cast<std::int64_t>(referenceDateUnixSeconds) * 1000;
}

std::int64_t Date::truncatedUnixMilliseconds() const {
    const std::int64_t nearest = unixMilliseconds();
    if (fromUnixMilliseconds(nearest) == *this)
        return nearest;
    const double ms = std::trunc(unixSeconds() * 1000.0);
    // Out of range (or not a number): the nearest end of the range, 0 for NaN.
    constexpr double limit = 9223372036854775808.0; // 2^63, exact in double
    if (std::isnan(ms))
        return 0;
    if (ms >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (ms < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

std::ostream& operator<<(std::ostream& os, const Date& d) {
    ISO8601DateFormatter f;
    return os << f.string(d);
}

} // namespace vorn
