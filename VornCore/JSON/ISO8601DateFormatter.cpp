#include "VornCore/JSON/ISO8601DateFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vorn {

namespace {

constexpr std::int64_t msPerDay = 86'400'000;
// Dates are kept within about ±31,700 years of the reference date: there a
// date in seconds (a double) still holds every millisecond exactly enough
// (below 2^40 seconds a step is 2^-12 s), so the millisecond written is the
// one read. Wider dates are clamped when written, and a text beyond the
// range (only older writers produced one) reads as the clamped date, so
// that what is read is written back as the same text.
constexpr double maxAbsSeconds = 1.0e12;
// Year digits the reader takes: six, as many as any writer produced.
constexpr std::size_t maxYearDigits = 6;

// Days since 1970-01-01 of a proleptic Gregorian civil date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly n decimal digits at pos.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
    if (pos + n > s.size())
        return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    pos += n;
    out = v;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

bool writtenForm(std::string_view s, int& year, int& month, int& day, int& hour, int& minute, int& second,
                 std::int64_t& nanos) {
    // "yyyy-MM-ddTHH:mm:ss.SSSZ" at fixed places: every digit is tested
    // together, and a text of any other shape goes to the general reader.
    if (s.size() != 24 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != '.' || s[23] != 'Z')
        return false;
    static constexpr int places[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
    int d[17];
    unsigned bad = 0;
    for (int i = 0; i < 17; ++i) {
        d[i] = s[places[i]] - '0';
        bad |= static_cast<unsigned>(d[i]) > 9 ? 1u : 0u;
    }
    if (bad != 0)
        return false;
    year = d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3];
    month = d[4] * 10 + d[5];
    day = d[6] * 10 + d[7];
    hour = d[8] * 10 + d[9];
    minute = d[10] * 10 + d[11];
    second = d[12] * 10 + d[13];
    nanos = (d[14] * 100 + d[15] * 10 + d[16]) * std::int64_t{1'000'000};
    return true;
}

// A year of at least four digits (more only without a leading zero), after
// a "-" for years below 0: the expanded years the writer produces.
bool yearDigits(std::string_view s, std::size_t& pos, int& year) {
    const bool negative = pos < s.size() && s[pos] == '-';
    if (negative)
        ++pos;
    std::size_t n = 0;
    while (pos + n < s.size() && s[pos + n] >= '0' && s[pos + n] <= '9')
        ++n;
    if (n < 4 || n > maxYearDigits || (n > 4 && s[pos] == '0'))
        return false;
    int magnitude = 0;
    if (!digits(s, pos, n, magnitude))
        return false;
    year = negative ? -magnitude : magnitude;
    return true;
}

// Any form the reader takes; the fields are checked by the caller.
bool generalForm(std::string_view s, int& year, int& month, int& day, int& hour, int& minute, int& second,
                 std::int64_t& nanos, int& offsetMinutes) {
    std::size_t pos = 0;
    if (!yearDigits(s, pos, year) || !expect(s, pos, '-') || !digits(s, pos, 2, month) ||
        !expect(s, pos, '-') || !digits(s, pos, 2, day) || !expect(s, pos, 'T') || !digits(s, pos, 2, hour) ||
        !expect(s, pos, ':') || !digits(s, pos, 2, minute) || !expect(s, pos, ':') ||
        !digits(s, pos, 2, second))
        return false;
    // Fractional seconds are required.
    if (!expect(s, pos, '.'))
        return false;
    nanos = 0;
    std::size_t fracDigits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (fracDigits == 9)
            return false;
        nanos = nanos * 10 + (s[pos] - '0');
        ++fracDigits;
        ++pos;
    }
    if (fracDigits == 0)
        return false;
    for (std::size_t i = fracDigits; i < 9; ++i)
        nanos *= 10;
    offsetMinutes = 0;
    if (expect(s, pos, 'Z')) {
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!digits(s, pos, 2, oh) || !expect(s, pos, ':') || !digits(s, pos, 2, om) || oh > 23 || om > 59)
            return false;
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return false;
    }
    return pos == s.size();
}

} // namespace

const std::string& ISO8601DateFormatter::string(Date date) {
    char text[maxLength];
    buffer_.assign(text, format(date, text));
    return buffer_;
}

std::size_t ISO8601DateFormatter::format(Date date, char* out) {
    double secs = date.secondsSinceReferenceDate;
    if (!std::isfinite(secs))
        secs = 0;
    secs = std::clamp(secs, -maxAbsSeconds, maxAbsSeconds);
    std::int64_t ms =
        std::llround(secs * 1000.0) + static_cast<std::int64_t>(Date::referenceDateUnixSeconds) * 1000;
    std::int64_t days = ms >= 0 ? ms / msPerDay : -((-ms + msPerDay - 1) / msPerDay);
    std::int64_t msOfDay = ms - days * msPerDay;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    int hh = static_cast<int>(msOfDay / 3'600'000);
    int mm = static_cast<int>(msOfDay / 60'000 % 60);
    int ss = static_cast<int>(msOfDay / 1000 % 60);
    int fff = static_cast<int>(msOfDay % 1000);
    if (y >= 0 && y <= 9999) {
        // The common case without the cost of printf: "yyyy-MM-ddTHH:mm:ss.SSSZ".
        char buf[] = "0000-00-00T00:00:00.000Z";
        auto put = [&](int at, int width, unsigned value) {
            for (int k = at + width - 1; k >= at; --k, value /= 10)
                buf[k] = static_cast<char>('0' + value % 10);
        };
        put(0, 4, static_cast<unsigned>(y));
        put(5, 2, m);
        put(8, 2, d);
        put(11, 2, static_cast<unsigned>(hh));
        put(14, 2, static_cast<unsigned>(mm));
        put(17, 2, static_cast<unsigned>(ss));
        put(20, 3, static_cast<unsigned>(fff));
        std::memcpy(out, buf, sizeof buf - 1);
        return sizeof buf - 1;
    }
    // Expanded years: at least four digits, a "-" before years below 0.
    const int n = std::snprintf(out, maxLength, "%s%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", y < 0 ? "-" : "",
                                static_cast<long long>(y < 0 ? -y : y), m, d, hh, mm, ss, fff);
    return static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(maxLength) - 1));
}

std::optional<Date> ISO8601DateFormatter::date(std::string_view s) const {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t nanos = 0;
    int offsetMinutes = 0;
    if (!writtenForm(s, year, month, day, hour, minute, second, nanos) &&
        !generalForm(s, year, month, day, hour, minute, second, nanos, offsetMinutes))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    std::int64_t unixSeconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    // Whole milliseconds and the rest, so that a text with exactly three
    // fractional digits gives the same value as Date::fromUnixMilliseconds.
    std::int64_t ms = unixSeconds * 1000 + nanos / 1'000'000;
    std::int64_t subMsNanos = nanos % 1'000'000;
    const double fromReference = static_cast<double>(ms) / 1000.0 - Date::referenceDateUnixSeconds +
                                 static_cast<double>(subMsNanos) / 1e9;
    if (std::abs(fromReference) > maxAbsSeconds)
        return Date{fromReference > 0 ? maxAbsSeconds : -maxAbsSeconds};
    Date d = Date::fromUnixMilliseconds(ms);
    d.secondsSinceReferenceDate += static_cast<double>(subMsNanos) / 1e9;
    return d;
}

} // namespace vorn
