#include "VornCore/JSON/JSONWriter.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vorn {

namespace {

class Writer {
public:
    explicit Writer(JSONWriteOptions o) : opts_(o) {}

    bool value(const nlohmann::json& v, int depth) {
        using T = nlohmann::json::value_t;
        switch (v.type()) {
        case T::null:
            out_ += "null";
            return true;
        case T::boolean:
            out_ += v.get_ref<const bool&>() ? "true" : "false";
            return true;
        case T::number_integer:
            integer(v.get_ref<const std::int64_t&>());
            return true;
        case T::number_unsigned:
            integer(v.get_ref<const std::uint64_t&>());
            return true;
        case T::number_float:
            return floating(v.get_ref<const double&>());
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

    std::string take() { return std::move(out_); }
    JSONError takeError() { return std::move(error_); }

private:
    template <class I>
    void integer(I i) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        out_.append(buf, r.ptr);
    }

    bool floating(double d) {
        if (!std::isfinite(d)) {
            std::string what =
                std::isnan(d) ? "Double.nan" : (d > 0 ? "Double.infinity" : "-Double.infinity");
            return fail(JSONError::invalidValue("Unable to encode " + what + " directly in JSON."));
        }
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, r.ptr);
        return true;
    }

    bool string(const std::string& s) {
        out_ += '"';
        std::size_t i = 0;
        const std::size_t n = s.size();
        while (i < n) {
            // Copy a run of characters that need no escaping in one go.
            std::size_t run = i;
            while (run < n) {
                auto r = static_cast<unsigned char>(s[run]);
                if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\' || r == '/')
                    break;
                ++run;
            }
            if (run > i) {
                out_.append(s, i, run - i);
                i = run;
                continue;
            }
            auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '/':
                    out_ += opts_.escapeSlashes ? "\\/" : "/";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        static constexpr char hex[] = "0123456789abcdef";
                        out_ += "\\u00";
                        out_ += hex[c >> 4];
                        out_ += hex[c & 15];
                    } else {
                        out_ += static_cast<char>(c);
                    }
                }
                ++i;
                continue;
            }
            std::size_t len = utf8Length(s, i);
            if (len == 0)
                return fail(JSONError::invalidValue("Unable to encode a string that is not valid UTF-8."));
            out_.append(s, i, len);
            i += len;
        }
        out_ += '"';
        return true;
    }

    // Length of the well-formed UTF-8 sequence at i, or 0.
    static std::size_t utf8Length(const std::string& s, std::size_t i) {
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

    void newline(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    bool array(const nlohmann::json& v, int depth) {
        if (depth >= JSONWriter::maxDepth)
            return fail(JSONError::invalidValue("Unable to encode JSON nested more deeply than 512 levels."));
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
                newline(depth + 1);
            if (!value(e, depth + 1)) {
                error_.atIndex(index);
                return false;
            }
            ++index;
        }
        if (opts_.prettyPrinted)
            newline(depth);
        out_ += ']';
        return true;
    }

    bool object(const nlohmann::json& v, int depth) {
        if (depth >= JSONWriter::maxDepth)
            return fail(JSONError::invalidValue("Unable to encode JSON nested more deeply than 512 levels."));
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
                newline(depth + 1);
            if (!string(key))
                return false;
            out_ += opts_.prettyPrinted ? " : " : ":";
            if (!value(member, depth + 1)) {
                error_.atKey(key);
                return false;
            }
        }
        if (opts_.prettyPrinted)
            newline(depth);
        out_ += '}';
        return true;
    }

    bool fail(JSONError e) {
        error_ = std::move(e);
        return false;
    }

    JSONWriteOptions opts_;
    std::string out_;
    JSONError error_;
};

} // namespace

std::expected<std::string, JSONError> JSONWriter::write(const nlohmann::json& value,
                                                        JSONWriteOptions options) {
    Writer w(options);
    if (!w.value(value, 0))
        return std::unexpected(w.takeError());
    return w.take();
}

} // namespace vorn
