#include "VornCore/JSON/Date.h"

#include "VornCore/JSON/ISO8601DateFormatter.h"

#include <chrono>
#include <cmath>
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

std::ostream& operator<<(std::ostream& os, const Date& d) {
    ISO8601DateFormatter f;
    return os << f.string(d);
}

} // namespace vorn
