#pragma once

// A point in time as seconds since the reference date 2001-01-01T00:00:00Z,
// in a 64-bit float: the form in which legacy canvas documents stored dates
// as JSON numbers. Stored documents use ISO 8601 text with milliseconds.

#include <compare>
#include <cstdint>
#include <iosfwd>

namespace vorn {

struct Date {
    double secondsSinceReferenceDate = 0;

    // Seconds from 1970-01-01T00:00:00Z to the reference date.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    static Date now();
    static Date fromUnixMilliseconds(std::int64_t ms);
    static Date fromUnixSeconds(double s) { return {s - referenceDateUnixSeconds}; }
    double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }
    // Rounded to the nearest millisecond.
    std::int64_t unixMilliseconds() const;
    // Truncated toward zero, as the synced documents count time. A date made
    // from a whole number of milliseconds gives that number back, although
    // seconds * 1000 in floating point may land just below it.
    std::int64_t truncatedUnixMilliseconds() const;

    friend auto operator<=>(const Date&, const Date&) = default;
    friend bool operator==(const Date&, const Date&) = default;
};

std::ostream& operator<<(std::ostream& os, const Date& d);

} // namespace vorn
