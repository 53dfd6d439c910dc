#include "kivo-internal/jsonpath/jsonpath_query.h"
#include "kivo-internal/utils/string_slice.h"

#include <cctype>

namespace kivo::jsonpath {

namespace {

class QueryReader {
public:
    explicit QueryReader(std::string_view text) : text_(text) {}

    std::expected<Query, ParseError> read() {
        skip_blank();
        if (!eat('$')) {
            return fail("a query starts with '$'");
        }
        Query q;
        for (;;) {
            skip_blank();
            if (at_end()) {
                return q;
            }
            Segment seg;
            if (eat('.')) {
                if (eat('.')) {
                    seg.descendant = true;
                    if (peek() == '[') {
                        if (auto r = read_bracket(seg); !r) {
                            return std::unexpected(r.error());
                        }
                        q.segments.push_back(std::move(seg));
                        continue;
                    }
                }
                if (eat('*')) {
                    seg.selectors.emplace_back(WildcardSelector{});
                } else {
                    std::string name = read_member_name();
                    if (name.empty()) {
                        return fail("expected a member name after '.'");
                    }
                    seg.selectors.emplace_back(NameSelector{std::move(name)});
                }
            } else if (peek() == '[') {
                if (auto r = read_bracket(seg); !r) {
                    return std::unexpected(r.error());
                }
            } else {
                return fail("expected '.', '..' or '['");
            }
            q.segments.push_back(std::move(seg));
        }
    }

private:
    [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
    [[nodiscard]] char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool eat(char c) {
        if (peek() == c && !at_end()) {
            ++pos_;
            return true;
        }
        return false;
    }
    void skip_blank() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }
    std::unexpected<ParseError> fail(std::string_view what) const {
        return std::unexpected(
            ParseError{"invalid JSONPath at position " + std::to_string(pos_) + ": " + std::string(what)});
    }

    // Letters, digits, "_" and every non-ASCII byte; not starting with a digit.
    std::string read_member_name() {
        const std::size_t start = pos_;
        while (!at_end()) {
            const auto c = static_cast<unsigned char>(peek());
            const bool ok =
                c >= 0x80 || std::isalpha(c) != 0 || c == '_' || (pos_ > start && std::isdigit(c) != 0);
            if (!ok) {
                break;
            }
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::expected<void, ParseError> read_bracket(Segment& seg) {
        eat('[');
        for (;;) {
            skip_blank();
            auto sel = read_selector();
            if (!sel) {
                return std::unexpected(sel.error());
            }
            seg.selectors.push_back(std::move(*sel));
            skip_blank();
            if (eat(']')) {
                return {};
            }
            if (!eat(',')) {
                return fail("expected ',' or ']'");
            }
        }
    }

    std::expected<Selector, ParseError> read_selector() {
        const char c = peek();
        if (c == '\'' || c == '"') {
            auto s = read_quoted();
            if (!s) {
                return std::unexpected(s.error());
            }
            return NameSelector{std::move(*s)};
        }
        if (eat('*')) {
            return WildcardSelector{};
        }
        if (eat('?')) {
            return read_filter();
        }
        if (c == '-' || c == ':' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            return read_index_or_slice();
        }
        return fail("expected a selector");
    }

    std::expected<std::optional<std::int64_t>, ParseError> read_int() {
        skip_blank();
        const std::size_t start = pos_;
        const bool negative = eat('-');
        if (!std::isdigit(static_cast<unsigned char>(peek()))) {
            if (negative) {
                return fail("expected digits after '-'");
            }
            return std::optional<std::int64_t>();
        }
        if (peek() == '0' && pos_ + 1 < text_.size() &&
            std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
            return fail("leading zeros are not allowed");
        }
        std::int64_t v = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (peek() - '0');
            ++pos_;
            if (v > JSONPathParser::MAX_INT) {
                pos_ = start;
                return fail("integer out of range");
            }
        }
        if (negative && v == 0) {
            return fail("-0 is not an integer");
        }
        return std::optional<std::int64_t>(negative ? -v : v);
    }

    std::expected<Selector, ParseError> read_index_or_slice() {
        auto first = read_int();
        if (!first) {
            return std::unexpected(first.error());
        }
        skip_blank();
        if (peek() != ':') {
            if (!*first) {
                return fail("expected an integer");
            }
            return IndexSelector{**first};
        }
        SliceSelector slice;
        slice.start = *first;
        eat(':');
        auto end = read_int();
        if (!end) {
            return std::unexpected(end.error());
        }
        slice.end = *end;
        skip_blank();
        if (eat(':')) {
            auto step = read_int();
            if (!step) {
                return std::unexpected(step.error());
            }
            slice.step = *step;
        }
        return slice;
    }

    std::expected<std::string, ParseError> read_quoted() {
        const char quote = peek();
        ++pos_;
        std::string out;
        while (!at_end()) {
            const char c = text_[pos_++];
            if (c == quote) {
                return out;
            }
            if (c != '\\') {
                if (static_cast<unsigned char>(c) < 0x20) {
                    return fail("control character in a name");
                }
                out.push_back(c);
                continue;
            }
            if (at_end()) {
                break;
            }
            const char e = text_[pos_++];
            switch (e) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '/':
            case '\\':
            case '\'':
            case '"':
                out.push_back(e);
                break;
            case 'u': {
                auto cp = read_hex4();
                if (!cp) {
                    return std::unexpected(cp.error());
                }
                std::uint32_t code = *cp;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!(eat('\\') && eat('u'))) {
                        return fail("unpaired surrogate");
                    }
                    auto low = read_hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        return fail("unpaired surrogate");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return fail("unpaired surrogate");
                }
                utf8::append_char(out, code);
                break;
            }
            default:
                return fail("unknown escape");
            }
        }
        return fail("unterminated string");
    }

    std::expected<std::uint32_t, ParseError> read_hex4() {
        if (pos_ + 4 > text_.size()) {
            return fail("short \\u escape");
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9') {
                v |= std::uint32_t(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                v |= std::uint32_t(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                v |= std::uint32_t(h - 'A' + 10);
            } else {
                return fail("bad hex digit");
            }
        }
        return v;
    }

    // The filter's text up to the "," or "]" that closes it at bracket and
    // parenthesis depth zero, outside quotes; depth is a counter, not a stack.
    std::expected<Selector, ParseError> read_filter() {
        const std::size_t start = pos_;
        std::size_t depth = 0;
        while (!at_end()) {
            const char c = peek();
            if (c == '\'' || c == '"') {
                if (auto s = read_quoted(); !s) {
                    return std::unexpected(s.error());
                }
                continue;
            }
            if (depth == 0 && (c == ',' || c == ']')) {
                break;
            }
            if (c == '(' || c == '[') {
                ++depth;
            } else if (c == ')' || c == ']') {
                if (depth == 0) {
                    return fail("unbalanced ')' in a filter");
                }
                --depth;
            }
            ++pos_;
        }
        if (at_end()) {
            return fail("unterminated filter");
        }
        std::string_view body = text_.substr(start, pos_ - start);
        while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) {
            body.remove_suffix(1);
        }
        if (body.find_first_not_of(" \t\n\r") == std::string_view::npos) {
            return fail("empty filter");
        }
        return FilterSelector{std::string(body)};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::expected<Query, ParseError> JSONPathParser::parse(std::string_view text) const {
    return QueryReader(text).read();
}

} // namespace kivo::jsonpath
