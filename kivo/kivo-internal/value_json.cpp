#include "kivo-internal/value_json.h"
#include "kivo-internal/utils/string_slice.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kivo {

std::string json_double_text(double d) {
    if (!std::isfinite(d)) {
        return "null";
    }
    if (d == 0) {
        return std::signbit(d) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    auto epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exp10 = 0;
    std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
    // Value is 0.d1..dn x 10^e.
    const int e = exp10 + 1;
    const int n = static_cast<int>(digits.size());
    std::string out = d < 0 ? "-" : "";
    if (e >= n && e <= 16) {
        out += digits;
        out.append(static_cast<size_t>(e - n), '0');
        out += ".0";
    } else if (e >= 1 && e <= 16) {
        out += digits.substr(0, static_cast<size_t>(e));
        out += '.';
        out += digits.substr(static_cast<size_t>(e));
    } else if (e >= -4 && e <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-e), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(e - 1);
    }
    return out;
}

namespace {

class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) { out_.reserve(128); }

    void value(const KivoValue& v, size_t level) {
        switch (v.kind()) {
        case KivoValue::Kind::Null:
            out_ += "null";
            return;
        case KivoValue::Kind::Bool:
            out_ += *v.as_bool() ? "true" : "false";
            return;
        case KivoValue::Kind::Double:
            out_ += json_double_text(*v.as_double());
            return;
        case KivoValue::Kind::I64:
            out_ += std::to_string(*v.as_i64());
            return;
        case KivoValue::Kind::String:
            append_json_string(out_, v.as_string()->as_str());
            return;
        case KivoValue::Kind::Container:
            append_json_string(out_, v.as_container()->to_kivo_value_string());
            return;
        case KivoValue::Kind::Binary: {
            const auto& bytes = v.as_binary()->get();
            open('[', bytes.empty());
            for (size_t i = 0; i < bytes.size(); ++i) {
                item(i, level + 1);
                out_ += std::to_string(bytes[i]);
            }
            close(']', bytes.empty(), level);
            return;
        }
        case KivoValue::Kind::List: {
            const auto& items = v.as_list()->get();
            open('[', items.empty());
            for (size_t i = 0; i < items.size(); ++i) {
                item(i, level + 1);
                value(items[i], level + 1);
            }
            close(']', items.empty(), level);
            return;
        }
        case KivoValue::Kind::Map: {
            const auto& map = v.as_map()->get();
            open('{', map.empty());
            size_t i = 0;
            for (const auto& [k, child] : map) {
                item(i++, level + 1);
                append_json_string(out_, k);
                out_ += pretty_ ? ": " : ":";
                value(child, level + 1);
            }
            close('}', map.empty(), level);
            return;
        }
        }
    }

    std::string take() { return std::move(out_); }

private:
    void open(char bracket, bool) { out_ += bracket; }
    void item(size_t index, size_t level) {
        if (index > 0) {
            out_ += ',';
        }
        if (pretty_) {
            out_ += '\n';
            out_.append(level * 2, ' ');
        }
    }
    void close(char bracket, bool empty, size_t level) {
        if (pretty_ && !empty) {
            out_ += '\n';
            out_.append(level * 2, ' ');
        }
        out_ += bracket;
    }

    bool pretty_;
    std::string out_;
};

// A strict JSON reader (RFC 8259). It keeps each number's lexeme, which the
// value mapping needs (-0 is a double, integers past the 64-bit range are
// doubles), and limits nesting so hostile input cannot exhaust the stack.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::expected<KivoValue, std::string> parse() {
        skip_ws();
        auto v = value(0);
        if (!v) {
            return v;
        }
        skip_ws();
        if (p_ != s_.size()) {
            return fail("trailing characters");
        }
        return v;
    }

private:
    std::unexpected<std::string> fail(std::string_view what) const {
        return std::unexpected(std::string(what) + " at byte " + std::to_string(p_));
    }

    void skip_ws() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) {
            ++p_;
        }
    }

    bool literal(std::string_view word) {
        if (s_.substr(p_, word.size()) == word) {
            p_ += word.size();
            return true;
        }
        return false;
    }

    std::expected<KivoValue, std::string> value(size_t depth) {
        if (p_ >= s_.size()) {
            return fail("unexpected end of input");
        }
        char c = s_[p_];
        switch (c) {
        case 'n':
            if (literal("null")) {
                return KivoValue();
            }
            return fail("invalid literal");
        case 't':
            if (literal("true")) {
                return KivoValue(true);
            }
            return fail("invalid literal");
        case 'f':
            if (literal("false")) {
                return KivoValue(false);
            }
            return fail("invalid literal");
        case '"': {
            auto str = string();
            if (!str) {
                return std::unexpected(str.error());
            }
            if (str->size() >= kContainerValuePrefix.size() && str->starts_with(kContainerValuePrefix)) {
                auto id = ContainerID::try_from_kivo_value_string(*str);
                if (!id) {
                    return std::unexpected(std::string("Invalid container id"));
                }
                return KivoValue(std::move(*id));
            }
            return KivoValue(std::move(*str));
        }
        case '[':
            return array(depth);
        case '{':
            return object(depth);
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                return number();
            }
            return fail("unexpected character");
        }
    }

    std::expected<KivoValue, std::string> array(size_t depth) {
        if (depth + 1 > json_limits::kMaxNesting) {
            return fail("recursion limit exceeded");
        }
        ++p_;
        std::vector<KivoValue> items;
        skip_ws();
        if (p_ < s_.size() && s_[p_] == ']') {
            ++p_;
            return KivoValue(std::move(items));
        }
        while (true) {
            skip_ws();
            auto v = value(depth + 1);
            if (!v) {
                return v;
            }
            items.push_back(std::move(*v));
            skip_ws();
            if (p_ >= s_.size()) {
                return fail("unexpected end of input in array");
            }
            if (s_[p_] == ',') {
                ++p_;
                continue;
            }
            if (s_[p_] == ']') {
                ++p_;
                return KivoValue(std::move(items));
            }
            return fail("expected ',' or ']'");
        }
    }

    std::expected<KivoValue, std::string> object(size_t depth) {
        if (depth + 1 > json_limits::kMaxNesting) {
            return fail("recursion limit exceeded");
        }
        ++p_;
        KivoMapValue::Map map;
        skip_ws();
        if (p_ < s_.size() && s_[p_] == '}') {
            ++p_;
            return KivoValue(std::move(map));
        }
        while (true) {
            skip_ws();
            if (p_ >= s_.size() || s_[p_] != '"') {
                return fail("expected a key string");
            }
            auto key = string();
            if (!key) {
                return std::unexpected(key.error());
            }
            skip_ws();
            if (p_ >= s_.size() || s_[p_] != ':') {
                return fail("expected ':'");
            }
            ++p_;
            skip_ws();
            auto v = value(depth + 1);
            if (!v) {
                return v;
            }
            map.insert_or_assign(std::move(*key), std::move(*v));
            skip_ws();
            if (p_ >= s_.size()) {
                return fail("unexpected end of input in object");
            }
            if (s_[p_] == ',') {
                ++p_;
                continue;
            }
            if (s_[p_] == '}') {
                ++p_;
                return KivoValue(std::move(map));
            }
            return fail("expected ',' or '}'");
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    std::optional<uint32_t> hex4() {
        if (p_ + 4 > s_.size()) {
            return std::nullopt;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hex_digit(s_[p_ + static_cast<size_t>(i)]);
            if (d < 0) {
                return std::nullopt;
            }
            v = (v << 4) | static_cast<uint32_t>(d);
        }
        p_ += 4;
        return v;
    }

    std::expected<std::string, std::string> string() {
        ++p_; // opening quote
        std::string out;
        size_t run_start = p_;
        while (true) {
            if (p_ >= s_.size()) {
                return fail("unterminated string");
            }
            auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                out.append(s_.substr(run_start, p_ - run_start));
                ++p_;
                break;
            }
            if (c < 0x20) {
                return fail("control character in string");
            }
            if (c != '\\') {
                ++p_;
                continue;
            }
            out.append(s_.substr(run_start, p_ - run_start));
            ++p_;
            if (p_ >= s_.size()) {
                return fail("unterminated escape");
            }
            char e = s_[p_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto hi = hex4();
                if (!hi) {
                    return fail("invalid \\u escape");
                }
                uint32_t cp = *hi;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (s_.substr(p_, 2) != "\\u") {
                        return fail("lone surrogate");
                    }
                    p_ += 2;
                    auto lo = hex4();
                    if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) {
                        return fail("invalid surrogate pair");
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail("lone surrogate");
                }
                utf8::append_char(out, cp);
                break;
            }
            default:
                return fail("invalid escape");
            }
            run_start = p_;
        }
        if (!is_valid_utf8(out)) {
            return fail("invalid UTF-8 in string");
        }
        return out;
    }

    std::expected<KivoValue, std::string> number() {
        size_t start = p_;
        bool negative = false;
        if (s_[p_] == '-') {
            negative = true;
            ++p_;
        }
        if (p_ >= s_.size() || !(s_[p_] >= '0' && s_[p_] <= '9')) {
            return fail("invalid number");
        }
        if (s_[p_] == '0') {
            ++p_;
        } else {
            while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
                ++p_;
            }
        }
        bool is_float = false;
        if (p_ < s_.size() && s_[p_] == '.') {
            is_float = true;
            ++p_;
            if (p_ >= s_.size() || !(s_[p_] >= '0' && s_[p_] <= '9')) {
                return fail("invalid number");
            }
            while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
                ++p_;
            }
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            is_float = true;
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) {
                ++p_;
            }
            if (p_ >= s_.size() || !(s_[p_] >= '0' && s_[p_] <= '9')) {
                return fail("invalid number");
            }
            while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
                ++p_;
            }
        }
        std::string_view lexeme = s_.substr(start, p_ - start);
        if (!is_float) {
            if (lexeme == "-0") {
                return KivoValue(-0.0);
            }
            int64_t i = 0;
            auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), i);
            if (r.ec == std::errc() && r.ptr == lexeme.data() + lexeme.size()) {
                return KivoValue(i);
            }
            (void)negative;
        }
        double d = 0;
        auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), d);
        if (r.ec == std::errc::result_out_of_range) {
            // Past the double range: the nearest double is an infinity or zero.
            bool exp_negative =
                lexeme.find("e-") != std::string_view::npos || lexeme.find("E-") != std::string_view::npos;
            d = exp_negative ? 0.0 : HUGE_VAL;
            if (negative) {
                d = -d;
            }
            return KivoValue(d);
        }
        if (r.ec != std::errc() || r.ptr != lexeme.data() + lexeme.size()) {
            return fail("invalid number");
        }
        return KivoValue(d);
    }

    std::string_view s_;
    size_t p_ = 0;
};

} // namespace

std::string to_json(const KivoValue& value) {
    Writer w(false);
    w.value(value, 0);
    return w.take();
}

std::string to_json_pretty(const KivoValue& value) {
    Writer w(true);
    w.value(value, 0);
    return w.take();
}

nlohmann::json to_json_value(const KivoValue& value) {
    switch (value.kind()) {
    case KivoValue::Kind::Null:
        return nullptr;
    case KivoValue::Kind::Bool:
        return *value.as_bool();
    case KivoValue::Kind::Double: {
        double d = *value.as_double();
        if (!std::isfinite(d)) {
            return nullptr;
        }
        return d;
    }
    case KivoValue::Kind::I64:
        return *value.as_i64();
    case KivoValue::Kind::Binary: {
        nlohmann::json arr = nlohmann::json::array();
        for (auto b : value.as_binary()->get()) {
            arr.push_back(static_cast<int64_t>(b));
        }
        return arr;
    }
    case KivoValue::Kind::String:
        return value.as_string()->get();
    case KivoValue::Kind::List: {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& v : value.as_list()->get()) {
            arr.push_back(to_json_value(v));
        }
        return arr;
    }
    case KivoValue::Kind::Map: {
        // nlohmann's object keeps its members in a std::map: sorted by bytes.
        nlohmann::json obj = nlohmann::json::object();
        for (const auto& [k, v] : value.as_map()->get()) {
            obj[k] = to_json_value(v);
        }
        return obj;
    }
    case KivoValue::Kind::Container:
        return value.as_container()->to_kivo_value_string();
    }
    return nullptr;
}

std::expected<KivoValue, std::string> kivo_value_from_json(std::string_view text) {
    return Reader(text).parse();
}

KivoValue kivo_value_from_json_value(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return KivoValue();
    case nlohmann::json::value_t::boolean:
        return KivoValue(json.get<bool>());
    case nlohmann::json::value_t::number_unsigned: {
        auto u = json.get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT64_MAX)) {
            return KivoValue(static_cast<int64_t>(u));
        }
        return KivoValue(static_cast<double>(u));
    }
    case nlohmann::json::value_t::number_integer:
        return KivoValue(json.get<int64_t>());
    case nlohmann::json::value_t::number_float:
        return KivoValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return KivoValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        std::vector<KivoValue> items;
        items.reserve(json.size());
        for (const auto& e : json) {
            items.push_back(kivo_value_from_json_value(e));
        }
        return KivoValue(std::move(items));
    }
    case nlohmann::json::value_t::object: {
        KivoMapValue::Map map;
        for (const auto& [k, v] : json.items()) {
            map.insert_or_assign(k, kivo_value_from_json_value(v));
        }
        return KivoValue(std::move(map));
    }
    case nlohmann::json::value_t::binary: {
        const auto& b = json.get_binary();
        return KivoValue(std::vector<uint8_t>(b.begin(), b.end()));
    }
    }
    return KivoValue();
}

} // namespace kivo
