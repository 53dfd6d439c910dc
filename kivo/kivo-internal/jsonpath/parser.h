#pragma once
// Turns a JSONPath query text into the query model (ast.h).
//
// The grammar (grammar.h) decides which texts are queries; the parser then
// walks its tree of nodes, reads names, strings and numbers, checks index
// ranges and applies the typing rules of function calls. The first failure
// ends the parse with a JSONPathError; a syntax error anywhere is reported
// before any naming or typing error.
//
// A parser is only read while parsing: one parser may parse many texts, on
// several threads at once.

#include "kivo-internal/jsonpath/ast.h"
#include "kivo-internal/jsonpath/jsonpath_error.h"

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::jsonpath {

struct ParseNode;

enum class ExprType : std::uint8_t { Logical, Nodes, Value };

struct FunctionSignature {
    std::vector<ExprType> params;
    ExprType result = ExprType::Value;
};

using FunctionRegistry = std::map<std::string, FunctionSignature, std::less<>>;

namespace parser {
// count(Nodes) -> Value, length(Value) -> Value, match(Value, Value) ->
// Logical, search(Value, Value) -> Logical, value(Nodes) -> Value.
[[nodiscard]] FunctionRegistry standard_functions();
// A number node's text: "-0" is the integer 0; a text with ".", "e" or
// "E" a float (too large reads as infinity); any other an integer, or a
// float when it does not fit in 64 bits.
[[nodiscard]] std::expected<ast::FilterExpression, JSONPathError> parse_number(std::string_view text);
} // namespace parser

class JSONPathParser {
public:
    // The standard functions and the index range -(2^53 - 1) ..= 2^53 - 1.
    JSONPathParser();
    [[nodiscard]] static JSONPathParser new_() { return {}; }

    [[nodiscard]] std::expected<ast::Query, JSONPathError> parse(std::string_view query) const;
    void add_function(std::string name, std::vector<ExprType> params, ExprType result);

    static constexpr std::int64_t kMaxIndex = (std::int64_t(1) << 53) - 1;
    // Segments and "&&"/"||" operands, summed over the queries and chains
    // that enclose each other, beyond which a query is refused (the model
    // is that deep).
    static constexpr std::size_t kMaxChain = 1024;

    FunctionRegistry functions;
    std::int64_t index_min = -kMaxIndex;
    std::int64_t index_max = kMaxIndex;
};

namespace ast {
// JSONPathParser.new_().parse(text).
[[nodiscard]] std::expected<Query, JSONPathError> standard(std::string_view query);
} // namespace ast

} // namespace kivo::jsonpath
