#pragma once
// The JSONPath grammar: a parsing expression grammar of 69 rules (RFC 9535
// with array literals and the operators "in" and "contains"), run over a
// UTF-8 query text. The rules themselves live in grammar.cpp only, so that
// the parser library stays out of every other unit.
//
// A successful parse gives the tree of the node rules that matched along
// the successful path: each node holds its rule, the byte span it matched
// and its child nodes in text order (silent rules leave no node, atomic
// rules no children). A failed parse gives the furthest offset at which a
// node rule failed and the node rules expected there, sorted by rule number.
//
// Outside text is bounded: filters, parentheses, function calls and array
// literals nest at most kMaxNesting deep (beyond that the parse fails with
// `too_deep`), and each function call is matched at most once per offset,
// so no text makes the ordered choices re-parse nested calls exponentially.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

namespace kivo::jsonpath {

enum class Rule : std::uint8_t {
    EOI,
    jsonpath,
    jsonpath_query,
    segments,
    B,
    S,
    root_identifier,
    current_node_identifier,
    segment,
    child_segment,
    descendant_segment,
    bracketed_selection,
    selector,
    wildcard_selector,
    name_selector,
    index_selector,
    slice_selector,
    filter_selector,
    int_,
    start,
    stop,
    step,
    string_literal,
    double_quoted,
    single_quoted,
    double_quoted_char,
    single_quoted_char,
    ESC,
    escapable,
    hexchar,
    non_surrogate,
    high_surrogate,
    low_surrogate,
    unescaped,
    logical_expr,
    logical_or_expr,
    logical_and_expr,
    basic_expr,
    paren_expr,
    logical_not_op,
    test_expr,
    filter_query,
    root_query,
    rel_query,
    comparison_expr,
    comparison_op,
    comparable,
    literal,
    true_literal,
    false_literal,
    null,
    number,
    frac,
    exp,
    array_literal,
    singular_query,
    rel_singular_query,
    abs_singular_query,
    singular_query_segments,
    name_segment,
    index_segment,
    function_expr,
    function_name,
    function_name_first,
    function_name_char,
    function_argument,
    member_name_shorthand,
    name_first,
    name_char,
};
inline constexpr std::size_t kRuleCount = 69;

// The rule's name as errors print it ("int" for int_).
[[nodiscard]] std::string_view rule_name(Rule rule);

// A node's children are shared: copying a node copies a reference, so the
// grammar can hand out a memoised subtree again at no cost.
struct ParseNode {
    Rule rule = Rule::EOI;
    std::uint32_t start = 0; // byte offsets into the query text, end exclusive
    std::uint32_t end = 0;
    std::shared_ptr<const std::vector<ParseNode>> kids;

    [[nodiscard]] const std::vector<ParseNode>& children() const {
        static const std::vector<ParseNode> none;
        return kids ? *kids : none;
    }
    [[nodiscard]] std::string_view text(std::string_view query) const {
        return query.substr(start, end - start);
    }
};

struct GrammarError {
    std::size_t offset = 0;     // byte offset of the furthest failure
    std::vector<Rule> expected; // sorted by rule number, no duplicates
    bool too_deep = false;      // the nesting bound was passed (offset and expected unset)
    bool too_long = false;      // the text is longer than kMaxQueryBytes
};

inline constexpr std::size_t kMaxNesting = 64;
// Longer query texts are refused before the grammar runs.
inline constexpr std::size_t kMaxQueryBytes = 64 * 1024;

struct JSONPath {
    // Runs the start rule `jsonpath` over the whole text. The top-level
    // nodes are the query's segments followed by one EOI node.
    [[nodiscard]] static std::expected<std::vector<ParseNode>, GrammarError> parse(std::string_view query);
};

} // namespace kivo::jsonpath
