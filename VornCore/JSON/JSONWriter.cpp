#include "VornCore/JSON/JSONWriter.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

JSONError jsonWriterNonFinite(double d) {
    std::string what = std::isnan(d) ? "Double.nan" : (d > 0 ? "Double.infinity" : "-Double.infinity");
    return JSONError::invalidValue("Unable to encode " + what + " directly in JSON.");
}

JSONError jsonWriterInvalidUTF8() {
    return JSONError::invalidValue("Unable to encode a string that is not valid UTF-8.");
}

JSONError jsonWriterTooDeep() {
    return JSONError::invalidValue("Unable to encode JSON nested more deeply than 512 levels.");
}

template <class I>
void writeJSONInteger(std::string& out, I i) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

// The text of a finite number at buf (32 bytes); its length, or 0 when the
// number is not finite.
std::size_t formatJSONNumber(double d, char* buf) {
    if (!std::isfinite(d))
        return 0;
    // Whole numbers below 1e15 (coordinates, sizes, counts) are written as
    // the shortest-form conversion writes them, without its general search:
    // it picks plain digits unless the exponent form is shorter, and the
    // exponent form of an integer is its digits without the trailing zeros,
    // a point after the first when more than one is left, and "e+XX".
    if (d == std::trunc(d) && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d))) {
        const auto whole = static_cast<std::int64_t>(d);
        const auto r = std::to_chars(buf, buf + 32, whole);
        const char* digitsBegin = buf + (whole < 0 ? 1 : 0);
        const auto digits = static_cast<std::size_t>(r.ptr - digitsBegin);
        std::size_t significant = digits;
        while (significant > 1 && digitsBegin[significant - 1] == '0')
            --significant;
        const std::size_t exponentForm = significant == 1 ? 5 : significant + 5;
        if (digits <= exponentForm)
            return static_cast<std::size_t>(r.ptr - buf);
    }
    // Numbers of one to three decimals below 1e15 in magnitude (half sizes,
    // quarter offsets): d * 10^p is then a whole number m, and the shortest
    // text is m with a point p digits from its end, unless m ends in 0 (a
    // shorter text has fewer decimals). Doubles that far apart at that
    // magnitude stand for one such text each, and for p <= 3 the fixed form
    // is never longer than the exponent form, so the conversion picks it too.
    if (std::fabs(d) < 1e12) {
        constexpr double scales[] = {10.0, 100.0, 1000.0};
        for (int p = 0; p < 3; ++p) {
            const double scaled = d * scales[p];
            if (scaled != std::trunc(scaled) || scaled / scales[p] != d)
                continue;
            const auto m = static_cast<std::int64_t>(scaled);
            std::uint64_t magnitude = m < 0 ? static_cast<std::uint64_t>(-m) : static_cast<std::uint64_t>(m);
            if (magnitude % 10 == 0)
                break;
            char digits[24];
            char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
            auto count = static_cast<std::size_t>(end - digits);
            const auto decimals = static_cast<std::size_t>(p + 1);
            char* out = buf;
            if (m < 0)
                *out++ = '-';
            if (count <= decimals) {
                *out++ = '0';
                *out++ = '.';
                for (std::size_t z = count; z < decimals; ++z)
                    *out++ = '0';
                std::memcpy(out, digits, count);
                out += count;
            } else {
                std::memcpy(out, digits, count - decimals);
                out += count - decimals;
                *out++ = '.';
                std::memcpy(out, digits + count - decimals, decimals);
                out += decimals;
            }
            return static_cast<std::size_t>(out - buf);
        }
    }
    return static_cast<std::size_t>(std::to_chars(buf, buf + 32, d).ptr - buf);
}

// False when the number is not finite.
bool writeJSONNumber(std::string& out, double d) {
    char buf[32];
    const std::size_t n = formatJSONNumber(d, buf);
    out.append(buf, n);
    return n > 0;
}

void writeJSONNewline(std::string& out, std::size_t depth) {
    out += '\n';
    out.append(depth * 2, ' ');
}

// Length of the well-formed UTF-8 sequence at i, or 0.
std::size_t jsonWriterUTF8Length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

// Characters written as they are: printable ASCII other than '"', '\\' and '/'.
struct JSONPlainTable {
    bool plain[256] = {};
    constexpr JSONPlainTable() {
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\' && c != '/';
    }
};
constexpr JSONPlainTable kJSONPlain;

// Whether eight bytes are all plain, tested together (bit tricks after
// S. E. Anderson's "Bit Twiddling Hacks": a byte below n, a byte equal to c).
bool jsonWordIsPlain(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto below = [&](std::uint64_t x, std::uint64_t n) { return (x - ones * n) & ~x & highs; };
    auto equal = [&](std::uint64_t c) { return below(w ^ (ones * c), 1); };
    return ((w & highs) | below(w, 0x20) | equal('"') | equal('\\') | equal('/')) == 0;
}

#if defined(__SSE2__)
// The bits of the bytes of sixteen at p that are not plain. A signed compare
// below 0x20 also catches the bytes from 0x80 up, which are negative as
// signed bytes.
unsigned jsonSpecialBytes(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// The length of the run of plain bytes of s that starts at `from`.
std::size_t jsonPlainRun(std::string_view s, std::size_t from) {
    std::size_t run = from;
    const std::size_t n = s.size();
#if defined(__SSE2__)
    for (; run + 16 <= n; run += 16)
        if (const unsigned special = jsonSpecialBytes(s.data() + run); special != 0)
            return run + static_cast<std::size_t>(std::countr_zero(special)) - from;
#endif
    for (std::uint64_t word; run + 8 <= n; run += 8) {
        std::memcpy(&word, s.data() + run, 8);
        if (!jsonWordIsPlain(word))
            break;
    }
    while (run < n && kJSONPlain.plain[static_cast<unsigned char>(s[run])])
        ++run;
    return run - from;
}

// Whether all of s is plain: jsonPlainRun(s, 0) == s.size(), for the short
// texts of keys, identifiers and dates without a byte-by-byte tail. Words
// that overlap test some bytes twice, which changes nothing.
bool jsonIsPlain(std::string_view s) {
    const std::size_t n = s.size();
    const char* p = s.data();
    auto word = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, p + at, 8);
        return w;
    };
#if defined(__SSE2__)
    if (n >= 16) {
        for (std::size_t at = 0; at + 16 < n; at += 16)
            if (jsonSpecialBytes(p + at) != 0)
                return false;
        return jsonSpecialBytes(p + n - 16) == 0;
    }
#else
    if (n >= 16)
        return jsonPlainRun(s, 0) == n;
#endif
    if (n >= 8)
        return jsonWordIsPlain(word(0)) && jsonWordIsPlain(word(n - 8));
    if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return jsonWordIsPlain(std::uint64_t{low} | std::uint64_t{high} << 32);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!kJSONPlain.plain[static_cast<unsigned char>(p[i])])
            return false;
    return true;
}

// Copies s to `to` and tells whether s is plain, testing the copy: `to` has
// room for 16 bytes more than s, which the test reads but does not count.
// Short texts (most keys, identifiers and dates) are copied in two
// overlapping words and tested in one block.
bool copyJSONPlain(char* to, std::string_view s) {
    const std::size_t n = s.size();
    const char* from = s.data();
#if defined(__SSE2__)
    if (n <= 16) {
        if (n >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                to[i] = from[i];
        }
        const unsigned counted = (1u << n) - 1;
        return (jsonSpecialBytes(to) & counted) == 0;
    }
    std::memcpy(to, from, n);
    for (std::size_t at = 0; at + 16 < n; at += 16)
        if (jsonSpecialBytes(to + at) != 0)
            return false;
    return jsonSpecialBytes(to + n - 16) == 0;
#else
    std::memcpy(to, from, n);
    return jsonIsPlain(s);
#endif
}

// Code point order of two keys, without a call for the common short keys
// that differ early.
bool jsonKeyLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// False when the text is not valid UTF-8.
bool writeJSONString(std::string& out, std::string_view s, bool escapeSlashes) {
    const std::size_t n = s.size();
    if (jsonIsPlain(s)) {
        // Most keys and values: the text between two quotes, written in one step.
        const std::size_t at = out.size();
        out.resize(at + n + 2);
        char* p = out.data() + at;
        p[0] = '"';
        std::memcpy(p + 1, s.data(), n);
        p[n + 1] = '"';
        return true;
    }
    out += '"';
    std::size_t i = 0;
    while (i < n) {
        // Copy a run of characters that need no escaping in one go.
        const std::size_t run = i + jsonPlainRun(s, i);
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += escapeSlashes ? "\\/" : "/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            }
            ++i;
            continue;
        }
        std::size_t len = jsonWriterUTF8Length(s, i);
        if (len == 0)
            return false;
        out.append(s.data() + i, len);
        i += len;
    }
    out += '"';
    return true;
}

// Writes a built value; on failure the error carries the path to the value.
class Writer {
public:
    Writer(JSONWriteOptions o, std::string& out) : opts_(o), out_(out) {}

    bool value(const nlohmann::json& v, std::size_t depth) {
        using T = nlohmann::json::value_t;
        switch (v.type()) {
        case T::null:
            out_ += "null";
            return true;
        case T::boolean:
            out_ += v.get_ref<const bool&>() ? "true" : "false";
            return true;
        case T::number_integer:
            writeJSONInteger(out_, v.get_ref<const std::int64_t&>());
            return true;
        case T::number_unsigned:
            writeJSONInteger(out_, v.get_ref<const std::uint64_t&>());
            return true;
        case T::number_float:
            if (!writeJSONNumber(out_, v.get_ref<const double&>()))
                return fail(jsonWriterNonFinite(v.get_ref<const double&>()));
            return true;
        case T::string:
            return string(v.get_ref<const std::string&>());
        case T::array:
            return array(v, depth);
        case T::object:
            return object(v, depth);
        case T::binary:
        case T::discarded:
            return fail(JSONError::invalidValue("Unable to encode a value of this kind in JSON."));
        }
        return false;
    }

    JSONError takeError() { return std::move(error_); }

private:
    bool string(std::string_view s) {
        if (!writeJSONString(out_, s, opts_.escapeSlashes))
            return fail(jsonWriterInvalidUTF8());
        return true;
    }

    bool array(const nlohmann::json& v, std::size_t depth) {
        if (depth >= JSONWriter::maxDepth)
            return fail(jsonWriterTooDeep());
        if (v.empty()) {
            out_ += "[]";
            return true;
        }
        out_ += '[';
        std::size_t index = 0;
        for (const auto& e : v) {
            if (index > 0)
                out_ += ',';
            if (opts_.prettyPrinted)
                writeJSONNewline(out_, depth + 1);
            if (!value(e, depth + 1)) {
                error_.atIndex(index);
                return false;
            }
            ++index;
        }
        if (opts_.prettyPrinted)
            writeJSONNewline(out_, depth);
        out_ += ']';
        return true;
    }

    bool object(const nlohmann::json& v, std::size_t depth) {
        if (depth >= JSONWriter::maxDepth)
            return fail(jsonWriterTooDeep());
        if (v.empty()) {
            out_ += "{}";
            return true;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first)
                out_ += ',';
            first = false;
            if (opts_.prettyPrinted)
                writeJSONNewline(out_, depth + 1);
            if (!string(key))
                return false;
            out_ += opts_.prettyPrinted ? " : " : ":";
            if (!value(member, depth + 1)) {
                error_.atKey(key);
                return false;
            }
        }
        if (opts_.prettyPrinted)
            writeJSONNewline(out_, depth);
        out_ += '}';
        return true;
    }

    bool fail(JSONError e) {
        error_ = std::move(e);
        return false;
    }

    JSONWriteOptions opts_;
    std::string& out_;
    JSONError error_;
};

} // namespace

std::expected<std::string, JSONError> JSONWriter::write(const nlohmann::json& value,
                                                        JSONWriteOptions options) {
    std::string out;
    Writer w(options, out);
    if (!w.value(value, 0))
        return std::unexpected(w.takeError());
    return out;
}

JSONStreamWriter::JSONStreamWriter(JSONWriteOptions options, std::size_t expectedSize) : options_(options) {
    if (expectedSize > 0)
        grow(expectedSize);
}

// Room is made without filling it: every byte below length_ is written before it is read.
void JSONStreamWriter::grow(std::size_t n) {
    const std::size_t want = std::max({length_ + n, 2 * out_.size(), std::size_t{256}});
    out_.resize_and_overwrite(want, [](char*, std::size_t size) { return size; });
}

void JSONStreamWriter::newline(std::size_t depth) {
    char* p = room(1 + 2 * depth);
    *p = '\n';
    std::memset(p + 1, ' ', 2 * depth);
    length_ += 1 + 2 * depth;
}

// A string that needs escapes, or is not valid UTF-8 (which fails the write).
void JSONStreamWriter::escapedString(std::string_view utf8) {
    scratch_.clear();
    if (!writeJSONString(scratch_, utf8, options_.escapeSlashes))
        fail(jsonWriterInvalidUTF8());
    append(scratch_);
}

void JSONStreamWriter::fail(JSONError e) {
    if (!failed_)
        error_ = std::move(e);
    failed_ = true;
}

void JSONStreamWriter::beforeValue() {
    if (frames_.empty() || frames_.back().object)
        return; // the root, or a member whose key is written
    Frame& f = frames_.back();
    if (f.count++ > 0)
        put(',');
    if (options_.prettyPrinted)
        newline(frames_.size());
}

void JSONStreamWriter::null() {
    beforeValue();
    append("null");
}

void JSONStreamWriter::boolean(bool b) {
    beforeValue();
    append(b ? std::string_view("true") : std::string_view("false"));
}

void JSONStreamWriter::integer(std::int64_t i) {
    beforeValue();
    char* p = room(24);
    length_ += static_cast<std::size_t>(std::to_chars(p, p + 24, i).ptr - p);
}

void JSONStreamWriter::unsignedInteger(std::uint64_t u) {
    beforeValue();
    char* p = room(24);
    length_ += static_cast<std::size_t>(std::to_chars(p, p + 24, u).ptr - p);
}

void JSONStreamWriter::number(double d) {
    beforeValue();
    const std::size_t n = formatJSONNumber(d, room(32));
    if (n == 0) {
        append("null");
        fail(jsonWriterNonFinite(d));
    }
    length_ += n;
}

void JSONStreamWriter::string(std::string_view utf8) {
    beforeValue();
    const std::size_t n = utf8.size();
    // Most values: the text between two quotes, written in one step.
    char* p = room(n + 2 + 16);
    if (!copyJSONPlain(p + 1, utf8)) {
        escapedString(utf8);
        return;
    }
    p[0] = '"';
    p[n + 1] = '"';
    length_ += n + 2;
}

void JSONStreamWriter::value(const nlohmann::json& v) {
    beforeValue();
    scratch_.clear();
    Writer w(options_, scratch_);
    if (!w.value(v, frames_.size()))
        fail(w.takeError());
    append(scratch_);
}

void JSONStreamWriter::beginArray() {
    beforeValue();
    if (frames_.size() >= JSONWriter::maxDepth)
        fail(jsonWriterTooDeep());
    put('[');
    frames_.push_back({.object = false});
}

void JSONStreamWriter::endArray() {
    assert(!frames_.empty() && !frames_.back().object);
    const bool empty = frames_.back().count == 0;
    frames_.pop_back();
    if (!empty && options_.prettyPrinted)
        newline(frames_.size());
    put(']');
}

void JSONStreamWriter::beginObject() {
    beforeValue();
    if (frames_.size() >= JSONWriter::maxDepth)
        fail(jsonWriterTooDeep());
    put('{');
    frames_.push_back({.object = true, .firstMember = members_.size(), .firstKey = keys_.size()});
}

void JSONStreamWriter::key(std::string_view utf8) {
    assert(!frames_.empty() && frames_.back().object);
    Frame& f = frames_.back();
    if (f.count > 0)
        members_.back().end = length_;
    Member m;
    m.start = length_;
    m.keyLength = utf8.size();
    const std::size_t depth = frames_.size();
    const std::size_t n = utf8.size();
    // The comma, the line break and indent, the quoted key and " : ", and the
    // plain test's overhang.
    char* p = room(1 + 1 + 2 * depth + n + 2 + 3 + 16);
    char* at = p;
    if (f.count++ > 0)
        *at++ = ',';
    m.body = length_ + static_cast<std::size_t>(at - p);
    if (options_.prettyPrinted) {
        *at++ = '\n';
        std::memset(at, ' ', 2 * depth);
        at += 2 * depth;
    }
    if (copyJSONPlain(at + 1, utf8)) {
        *at = '"';
        m.keyOffset = length_ + static_cast<std::size_t>(at + 1 - p);
        m.keyInText = true;
        at += n + 1;
        *at++ = '"';
        length_ += static_cast<std::size_t>(at - p);
    } else {
        length_ += static_cast<std::size_t>(at - p);
        escapedString(utf8);
        room(3);
        m.keyOffset = keys_.size();
        keys_.append(utf8);
    }
    if (options_.prettyPrinted) {
        std::memcpy(out_.data() + length_, " : ", 3);
        length_ += 3;
    } else {
        out_[length_++] = ':';
    }
    if (f.sorted && f.count > 1)
        f.sorted = jsonKeyLess(keyOf(members_.back()), utf8);
    members_.push_back(m);
}

// Puts the members of an object whose keys did not come in order into key
// order; a key given twice keeps its last value (the last of a run of equal keys).
void JSONStreamWriter::sortMembers(const Frame& f) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(f.firstMember);
    std::size_t start = length_;
    for (auto it = first; it != members_.end(); ++it)
        start = std::min(start, it->start);
    std::stable_sort(first, members_.end(),
                     [&](const Member& a, const Member& b) { return keyOf(a) < keyOf(b); });
    scratch_.clear();
    bool any = false;
    for (auto it = first; it != members_.end(); ++it) {
        if (it + 1 != members_.end() && keyOf(*it) == keyOf(*(it + 1)))
            continue;
        if (any)
            scratch_ += ',';
        any = true;
        scratch_.append(out_, it->body, it->end - it->body);
    }
    length_ = start;
    append(scratch_);
}

void JSONStreamWriter::endObject() {
    assert(!frames_.empty() && frames_.back().object);
    const Frame f = frames_.back();
    frames_.pop_back();
    if (f.count > 0) {
        members_.back().end = length_;
        if (!f.sorted)
            sortMembers(f);
        keys_.resize(f.firstKey);
        members_.resize(f.firstMember);
        if (options_.prettyPrinted)
            newline(frames_.size());
    }
    put('}');
}

std::expected<std::string, JSONError> JSONStreamWriter::finish() {
    if (failed_)
        return std::unexpected(std::move(error_));
    assert(frames_.empty());
    out_.resize(length_);
    length_ = 0;
    // A hint far above the text would keep its memory for as long as the text lives.
    if (out_.capacity() > 2 * out_.size() + 4096)
        out_.shrink_to_fit();
    return std::move(out_);
}

} // namespace vorn
