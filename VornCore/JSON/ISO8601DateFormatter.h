#pragma once

// ISO 8601 date text in UTC with milliseconds: 2025-03-14T09:26:53.589Z.
//
// Written: year, "-", month, "-", day, "T", hours ":" minutes ":" seconds "."
// three fractional digits, then "Z" (the time is always UTC; the date is
// rounded to the nearest millisecond). The year has four digits, or more
// past 9999 ("11507-08-17T05:20:00.000Z"), and a "-" before years below 0
// ("-0001-12-31T00:00:00.000Z"): expanded years rather than a clamp to four
// digits, so that a date read from a number in an older file, or written
// so by another device, is kept and reads back. Dates beyond about ±31,700
// years of 2001 (where a double no longer holds every millisecond) are
// written as that limit.
// Read: the same form; the fractional part is required and may have 1 to 9
// digits; the zone is "Z" or a "+hh:mm" / "-hh:mm" offset. A text without
// fractional seconds (2025-03-14T09:26:53Z) does not parse, nor a year of
// more than six digits; a date beyond the written range reads as its limit.
//
// A formatter keeps a scratch buffer for string(), so one instance must not
// have string() called from two threads at once; the coders guard theirs with
// a lock. format() and date() use no state and may be called from any thread.

#include "VornCore/JSON/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class ISO8601DateFormatter {
public:
    // Room format() may use: years past four digits and the terminating NUL of snprintf.
    static constexpr std::size_t maxLength = 64;

    const std::string& string(Date date);
    // The same text at `out` (maxLength bytes of room); its length.
    static std::size_t format(Date date, char* out);
    std::optional<Date> date(std::string_view text) const;

private:
    std::string buffer_;
};

} // namespace vorn
