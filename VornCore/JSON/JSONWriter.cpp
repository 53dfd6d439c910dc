#include "VornCore/JSON/JSONWriter.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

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

// False when the number is not finite.
bool writeJSONNumber(std::string& out, double d) {
    if (!std::isfinite(d))
        return false;
    char buf[32];
    // Whole numbers below 1e15 (coordinates, sizes, counts) are written as
    // the shortest-form conversion writes them, without its general search:
    // it picks plain digits unless the exponent form is shorter, and the
    // exponent form of an integer is its digits without the trailing zeros,
    // a point after the first when more than one is left, and "e+XX".
    if (d == std::trunc(d) && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d))) {
        const auto whole = static_cast<std::int64_t>(d);
        const auto r = std::to_chars(buf, buf + sizeof buf, whole);
        const char* digitsBegin = buf + (whole < 0 ? 1 : 0);
        const auto digits = static_cast<std::size_t>(r.ptr - digitsBegin);
        std::size_t significant = digits;
        while (significant > 1 && digitsBegin[significant - 1] == '0')
            --significant;
        const std::size_t exponentForm = significant == 1 ? 5 : significant + 5;
        if (digits <= exponentForm) {
            out.append(buf, r.ptr);
            return true;
        }
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
    return true;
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

// The length of the run of plain bytes of s that starts at `from`.
std::size_t jsonPlainRun(std::string_view s, std::size_t from) {
    std::size_t run = from;
    const std::size_t n = s.size();
    for (std::uint64_t word; run + 8 <= n; run += 8) {
        std::memcpy(&word, s.data() + run, 8);
        if (!jsonWordIsPlain(word))
            break;
    }
    while (run < n && kJSONPlain.plain[static_cast<unsigned char>(s[run])])
        ++run;
    return run - from;
}

// False when the text is not valid UTF-8.
bool writeJSONString(std::string& out, std::string_view s, bool escapeSlashes) {
    const std::size_t n = s.size();
    if (jsonPlainRun(s, 0) == n) {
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
    out_.reserve(expectedSize);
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
        out_ += ',';
    if (options_.prettyPrinted)
        writeJSONNewline(out_, frames_.size());
}

void JSONStreamWriter::null() {
    beforeValue();
    out_ += "null";
}

void JSONStreamWriter::boolean(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
}

void JSONStreamWriter::integer(std::int64_t i) {
    beforeValue();
    writeJSONInteger(out_, i);
}

void JSONStreamWriter::unsignedInteger(std::uint64_t u) {
    beforeValue();
    writeJSONInteger(out_, u);
}

void JSONStreamWriter::number(double d) {
    beforeValue();
    if (!writeJSONNumber(out_, d)) {
        out_ += "null";
        fail(jsonWriterNonFinite(d));
    }
}

void JSONStreamWriter::string(std::string_view utf8) {
    beforeValue();
    if (!writeJSONString(out_, utf8, options_.escapeSlashes))
        fail(jsonWriterInvalidUTF8());
}

void JSONStreamWriter::value(const nlohmann::json& v) {
    beforeValue();
    Writer w(options_, out_);
    if (!w.value(v, frames_.size()))
        fail(w.takeError());
}

void JSONStreamWriter::beginArray() {
    beforeValue();
    if (frames_.size() >= JSONWriter::maxDepth)
        fail(jsonWriterTooDeep());
    out_ += '[';
    frames_.push_back({.object = false});
}

void JSONStreamWriter::endArray() {
    assert(!frames_.empty() && !frames_.back().object);
    const bool empty = frames_.back().count == 0;
    frames_.pop_back();
    if (!empty && options_.prettyPrinted)
        writeJSONNewline(out_, frames_.size());
    out_ += ']';
}

void JSONStreamWriter::beginObject() {
    beforeValue();
    if (frames_.size() >= JSONWriter::maxDepth)
        fail(jsonWriterTooDeep());
    out_ += '{';
    frames_.push_back({.object = true, .count = 0, .firstMember = members_.size()});
}

void JSONStreamWriter::key(std::string_view utf8) {
    assert(!frames_.empty() && frames_.back().object);
    Frame& f = frames_.back();
    if (f.count > 0)
        members_.back().end = out_.size();
    Member m;
    m.start = out_.size();
    if (f.count++ > 0)
        out_ += ',';
    m.body = out_.size();
    if (options_.prettyPrinted)
        writeJSONNewline(out_, frames_.size());
    if (!writeJSONString(out_, utf8, options_.escapeSlashes))
        fail(jsonWriterInvalidUTF8());
    if (options_.prettyPrinted)
        out_.append(" : ", 3);
    else
        out_ += ':';
    m.keyOffset = keys_.size();
    m.keyLength = utf8.size();
    keys_.append(utf8);
    members_.push_back(m);
}

void JSONStreamWriter::sortMembers(const Frame& f) {
    const std::size_t first = f.firstMember;
    const std::size_t count = members_.size() - first;
    auto keyOf = [&](const Member& m) { return std::string_view(keys_).substr(m.keyOffset, m.keyLength); };
    bool sorted = true;
    for (std::size_t i = first + 1; i < first + count && sorted; ++i)
        sorted = keyOf(members_[i - 1]) < keyOf(members_[i]);
    if (sorted)
        return;
    std::stable_sort(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end(),
                     [&](const Member& a, const Member& b) { return keyOf(a) < keyOf(b); });
    scratch_.clear();
    bool any = false;
    for (std::size_t i = first; i < first + count; ++i) {
        // A key given twice keeps its last value (the last of a run of equal keys).
        if (i + 1 < first + count && keyOf(members_[i]) == keyOf(members_[i + 1]))
            continue;
        if (any)
            scratch_ += ',';
        any = true;
        scratch_.append(out_, members_[i].body, members_[i].end - members_[i].body);
    }
    std::size_t start = out_.size();
    for (std::size_t i = first; i < first + count; ++i)
        start = std::min(start, members_[i].start);
    out_.resize(start);
    out_ += scratch_;
}

void JSONStreamWriter::endObject() {
    assert(!frames_.empty() && frames_.back().object);
    const Frame f = frames_.back();
    frames_.pop_back();
    if (f.count > 0) {
        members_.back().end = out_.size();
        const std::size_t keyBase = members_[f.firstMember].keyOffset;
        sortMembers(f);
        keys_.resize(keyBase);
        members_.resize(f.firstMember);
        if (options_.prettyPrinted)
            writeJSONNewline(out_, frames_.size());
    }
    out_ += '}';
}

std::expected<std::string, JSONError> JSONStreamWriter::finish() {
    if (failed_)
        return std::unexpected(std::move(error_));
    assert(frames_.empty());
    // A hint far above the text would keep its memory for as long as the text lives.
    if (out_.capacity() > 2 * out_.size() + 4096)
        out_.shrink_to_fit();
    return std::move(out_);
}

} // namespace vorn
