#pragma once
// The model of a parsed JSONPath query: a chain of segments from the start
// node ("$" or "@") outward, each with its selectors; filter selectors hold
// an expression tree.
//
// Every node owns its children (no sharing, no back references); a built
// query is an immutable value that may move between threads. The text form
// (operator<<, to_string) is canonical: every segment bracketed, every name
// quoted, every logical operation parenthesised. It does not always parse
// back: names print unescaped, and a whole-valued float prints like an
// integer.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kivo::jsonpath::ast {

struct FilterExpression;

enum class ComparisonOperator : std::uint8_t { Eq, Ne, Ge, Gt, Le, Lt, Contains, In };
enum class LogicalOperator : std::uint8_t { And, Or };

struct Selector {
    struct Name {
        std::string name; // escapes decoded
    };
    struct Index {
        std::int64_t index = 0;
    };
    // Parts not written stay absent; the evaluator fills in the defaults.
    struct Slice {
        std::optional<std::int64_t> start, stop, step;
    };
    struct Wildcard {};
    struct Filter {
        std::unique_ptr<FilterExpression> expr;
    };
    std::variant<Name, Index, Slice, Wildcard, Filter> v;
};

// Root is the start symbol; Child and Descendant hold the segment before
// them in `prev` and at least one selector.
struct Segment {
    enum class Kind : std::uint8_t { Root, Child, Descendant };

    Segment() = default;
    Segment(Kind kind, Segment prev, std::vector<Selector> selectors);
    Segment(Segment&&) noexcept = default;
    Segment& operator=(Segment&&) noexcept = default;
    // Unlinks the chain iteratively, so a long query cannot overflow the
    // stack on destruction.
    ~Segment();

    Kind kind = Kind::Root;
    std::unique_ptr<Segment> prev; // null exactly for Root
    std::vector<Selector> selectors;

    // Every segment down to Root is a Child with one Name or Index selector.
    [[nodiscard]] bool is_singular() const;
};

struct Query {
    Segment segment; // the last segment of the chain

    [[nodiscard]] bool is_singular() const { return segment.is_singular(); }
};

struct FilterExpression {
    struct True {};
    struct False {};
    struct Null {};
    struct Array {
        std::vector<FilterExpression> items;
    };
    struct String {
        std::string value;
    };
    struct Int {
        std::int64_t value = 0;
    };
    struct Float {
        double value = 0;
    };
    struct Not {
        std::unique_ptr<FilterExpression> operand;
    };
    struct Logical {
        std::unique_ptr<FilterExpression> lhs;
        LogicalOperator op = LogicalOperator::And;
        std::unique_ptr<FilterExpression> rhs;
    };
    struct Comparison {
        std::unique_ptr<FilterExpression> lhs;
        ComparisonOperator op = ComparisonOperator::Eq;
        std::unique_ptr<FilterExpression> rhs;
    };
    struct RelQuery {
        Query query;
    };
    struct RootQuery {
        Query query;
    };
    struct Function {
        std::string name;
        std::vector<FilterExpression> args;
    };
    std::variant<True, False, Null, Array, String, Int, Float, Not, Logical, Comparison, RelQuery, RootQuery,
                 Function>
        v;
};

// Canonical text forms.
std::ostream& operator<<(std::ostream& os, const Query& q);
std::ostream& operator<<(std::ostream& os, const Segment& s);
std::ostream& operator<<(std::ostream& os, const Selector& s);
std::ostream& operator<<(std::ostream& os, const FilterExpression& e);
std::ostream& operator<<(std::ostream& os, ComparisonOperator op);
std::ostream& operator<<(std::ostream& os, LogicalOperator op);
[[nodiscard]] std::string to_string(const Query& q);
[[nodiscard]] std::string to_string(const FilterExpression& e);

// The model's structure spelled out, for tests: Child(Child(Root, [Name "a"]),
// [Name "b"]), Filter(Comparison(RelQuery(...), Eq, Int 1)), ...
[[nodiscard]] std::string debug_string(const Query& q);
[[nodiscard]] std::string debug_string(const FilterExpression& e);

} // namespace kivo::jsonpath::ast
