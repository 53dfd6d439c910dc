#pragma once
// A parsed JSONPath query as its segments from the root outward, and the
// parser that reads one.
//
// This reader takes the query syntax only as far as the event subscriptions
// need it: a query starts with "$"; then segments ".name", ".*", "..name",
// "..*", "[selectors]" and "..[selectors]"; selectors are quoted names
// ('...' or "..." with JSON-style escapes), integers, slices "start:end:step"
// (each part optional), "*" and filters "?..." (kept as their source text,
// not evaluated here). Integers lie in -(2^53 - 1) ... 2^53 - 1. Nothing is
// nested in the reader's own stack, so deep filter text cannot overflow it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::jsonpath {

struct NameSelector {
    std::string name;
    friend bool operator==(const NameSelector&, const NameSelector&) = default;
};
struct IndexSelector {
    std::int64_t index = 0;
    friend bool operator==(const IndexSelector&, const IndexSelector&) = default;
};
struct SliceSelector {
    std::optional<std::int64_t> start, end, step;
    friend bool operator==(const SliceSelector&, const SliceSelector&) = default;
};
struct WildcardSelector {
    friend bool operator==(const WildcardSelector&, const WildcardSelector&) = default;
};
struct FilterSelector {
    std::string source; // the text after "?"
    friend bool operator==(const FilterSelector&, const FilterSelector&) = default;
};
using Selector = std::variant<NameSelector, IndexSelector, SliceSelector, WildcardSelector, FilterSelector>;

struct Segment {
    bool descendant = false;
    std::vector<Selector> selectors;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Query {
    std::vector<Segment> segments;
    friend bool operator==(const Query&, const Query&) = default;
};

struct ParseError {
    std::string message;
    [[nodiscard]] const std::string& to_string() const { return message; }
};

class JSONPathParser {
public:
    [[nodiscard]] static JSONPathParser new_() { return JSONPathParser(); }
    [[nodiscard]] std::expected<Query, ParseError> parse(std::string_view text) const;

    static constexpr std::int64_t MAX_INT = (std::int64_t(1) << 53) - 1;
};

} // namespace kivo::jsonpath
