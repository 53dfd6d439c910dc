#include "kivo-internal/jsonpath/parser.h"

#include "kivo-internal/jsonpath/grammar.h"
#include "kivo-internal/utils/string_slice.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace kivo::jsonpath {

namespace parser {

FunctionRegistry standard_functions() {
    FunctionRegistry f;
    f["count"] = {{ExprType::Nodes}, ExprType::Value};
    f["length"] = {{ExprType::Value}, ExprType::Value};
    f["match"] = {{ExprType::Value, ExprType::Value}, ExprType::Logical};
    f["search"] = {{ExprType::Value, ExprType::Value}, ExprType::Logical};
    f["value"] = {{ExprType::Nodes}, ExprType::Value};
    return f;
}

namespace {

// A decimal float; out of range gives an infinity (or zero for a tiny
// magnitude), like a correctly rounded reading would.
std::optional<double> parser_read_float(std::string_view text) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    if (ec == std::errc()) {
        return value;
    }
    if (ec != std::errc::result_out_of_range) {
        return std::nullopt;
    }
    // The decimal magnitude: significant integer digits plus the exponent.
    const bool negative = text.starts_with('-');
    std::int64_t magnitude = 0;
    std::size_t i = negative ? 1 : 0;
    bool seen_nonzero = false;
    for (; i < text.size() && text[i] != '.' && text[i] != 'e' && text[i] != 'E'; ++i) {
        seen_nonzero = seen_nonzero || text[i] != '0';
        magnitude += seen_nonzero ? 1 : 0;
    }
    if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::int64_t exponent = 0;
        std::string_view digits = text.substr(e + 1);
        const bool exp_negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        for (const char c : digits) {
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        magnitude += exp_negative ? -exponent : exponent;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double result = magnitude > 0 ? inf : 0.0;
    return negative ? -result : result;
}

} // namespace

std::expected<ast::FilterExpression, JSONPathError> parse_number(std::string_view text) {
    using FE = ast::FilterExpression;
    if (text == "-0") {
        return FE{FE::Int{0}};
    }
    if (text.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && ptr == text.data() + text.size()) {
            return FE{FE::Int{value}};
        }
    }
    if (auto f = parser_read_float(text)) {
        return FE{FE::Float{*f}};
    }
    return std::unexpected(JSONPathError{"invalid float literal", JSONPathErrorType::SyntaxError});
}

} // namespace parser

namespace {

using FE = ast::FilterExpression;
using ast::Segment;
using ast::Selector;

JSONPathError parser_syntax(std::string message) {
    return {std::move(message), JSONPathErrorType::SyntaxError};
}
JSONPathError parser_type(std::string message) {
    return {std::move(message), JSONPathErrorType::TypeError};
}

std::size_t parser_utf8_chars(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// The position report of a grammar failure: where, the line with a caret
// under the column, and what was expected there.
std::string parser_error_report(std::string_view text, const GrammarError& e) {
    const std::size_t f = std::min(e.offset, text.size());
    const std::size_t line_start = [&] {
        const auto nl = text.rfind('\n', f == 0 ? 0 : f - 1);
        return (f == 0 || nl == std::string_view::npos) ? 0 : nl + 1;
    }();
    std::size_t line_no = 1;
    for (std::size_t i = 0; i < line_start; ++i) {
        line_no += text[i] == '\n' ? 1 : 0;
    }
    const std::size_t line_end = [&] {
        const auto nl = text.find('\n', f);
        return nl == std::string_view::npos ? text.size() : nl;
    }();
    const std::string_view before = text.substr(line_start, f - line_start);
    const std::size_t column = parser_utf8_chars(before) + 1;

    std::string line;
    const bool at_break = f < text.size() && (text[f] == '\n' || text[f] == '\r');
    const std::string_view raw =
        text.substr(line_start, (at_break ? std::min(line_end + 1, text.size()) : line_end) - line_start);
    for (const char c : raw) {
        if (c == '\r') {
            line += at_break ? "\xE2\x90\x8D" : "";
        } else if (c == '\n') {
            line += at_break ? "\xE2\x90\x8A" : "";
        } else {
            line += c;
        }
    }
    std::string under;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(before[i]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        under += c == '\t' ? '\t' : ' ';
    }

    std::string reason;
    if (e.expected.empty()) {
        reason = "unknown parsing error";
    } else {
        reason = "expected ";
        const std::size_t n = e.expected.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                reason += n == 2 ? " or " : (i + 1 == n ? ", or " : ", ");
            }
            reason += rule_name(e.expected[i]);
        }
    }
    const std::string num = std::to_string(line_no);
    const std::string pad(num.size(), ' ');
    return pad + "--> " + num + ":" + std::to_string(column) + "\n" + pad + " |\n" + num + " | " + line +
           "\n" + pad + " | " + under + "^---\n" + pad + " |\n" + pad + " = " + reason;
}

char32_t parser_hex4(std::string_view s) {
    char32_t v = 0;
    for (const char c : s.substr(0, 4)) {
        v = v * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// The text between the quotes, escapes decoded. The grammar has admitted
// only the escapes handled here, and a high surrogate escape only directly
// followed by a low one.
std::string parser_decode(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const char c = raw[++i];
        switch (c) {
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
            char32_t code = parser_hex4(raw.substr(i + 1));
            i += 4;
            if (code >= 0xD800 && code <= 0xDBFF && i + 6 < raw.size() && raw.substr(i + 1, 2) == "\\u") {
                const char32_t low = parser_hex4(raw.substr(i + 3));
                code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
                i += 6;
            }
            utf8::append_char(out, static_cast<std::uint32_t>(code));
            break;
        }
        default: // quotation mark, apostrophe, solidus, backslash
            out += c;
        }
    }
    return out;
}

class QueryBuilder {
public:
    QueryBuilder(const JSONPathParser& parser, std::string_view text) : p_(parser), text_(text) {}

    std::expected<ast::Query, JSONPathError> query(const std::vector<ParseNode>& nodes) {
        auto seg = fold(Segment{}, nodes);
        if (!seg) {
            return std::unexpected(seg.error());
        }
        return ast::Query{std::move(*seg)};
    }

private:
    std::string_view text(const ParseNode& n) const { return n.text(text_); }

    // The model is as deep as the segments of the queries and the operands
    // of the "&&"/"||" chains that enclose each other; the walks over it
    // recurse that deep, so it is bounded as a whole.
    class DepthBudget {
    public:
        DepthBudget(std::size_t& depth, std::size_t n) : depth_(&depth), n_(n) { *depth_ += n_; }
        DepthBudget(DepthBudget&& o) noexcept : depth_(std::exchange(o.depth_, nullptr)), n_(o.n_) {}
        DepthBudget(const DepthBudget&) = delete;
        DepthBudget& operator=(const DepthBudget&) = delete;
        DepthBudget& operator=(DepthBudget&&) = delete;
        ~DepthBudget() {
            if (depth_ != nullptr) {
                *depth_ -= n_;
            }
        }

    private:
        std::size_t* depth_;
        std::size_t n_;
    };

    std::expected<DepthBudget, JSONPathError> enter(std::size_t n) {
        if (depth_ + n > JSONPathParser::kMaxChain) {
            return std::unexpected(parser_syntax(
                "query deeper than " + std::to_string(JSONPathParser::kMaxChain) + " segments and operands"));
        }
        return DepthBudget(depth_, n);
    }

    std::expected<Segment, JSONPathError> fold(Segment acc, const std::vector<ParseNode>& nodes) {
        const auto segments = static_cast<std::size_t>(std::count_if(
            nodes.begin(), nodes.end(), [](const ParseNode& n) { return n.rule != Rule::EOI; }));
        auto budget = enter(segments);
        if (!budget) {
            return std::unexpected(budget.error());
        }
        for (const ParseNode& n : nodes) {
            switch (n.rule) {
            case Rule::child_segment:
            case Rule::descendant_segment: {
                auto sels = segment_selectors(n.children().front());
                if (!sels) {
                    return std::unexpected(sels.error());
                }
                const auto kind =
                    n.rule == Rule::child_segment ? Segment::Kind::Child : Segment::Kind::Descendant;
                acc = Segment(kind, std::move(acc), std::move(*sels));
                break;
            }
            case Rule::name_segment:
            case Rule::index_segment: {
                auto sel = selector(n.children().front());
                if (!sel) {
                    return std::unexpected(sel.error());
                }
                std::vector<Selector> sels;
                sels.push_back(std::move(*sel));
                acc = Segment(Segment::Kind::Child, std::move(acc), std::move(sels));
                break;
            }
            default: // EOI
                break;
            }
        }
        return acc;
    }

    std::expected<std::vector<Selector>, JSONPathError> segment_selectors(const ParseNode& n) {
        std::vector<Selector> out;
        if (n.rule == Rule::bracketed_selection) {
            for (const ParseNode& c : n.children()) {
                auto sel = selector(c);
                if (!sel) {
                    return std::unexpected(sel.error());
                }
                out.push_back(std::move(*sel));
            }
            return out;
        }
        auto sel = selector(n);
        if (!sel) {
            return std::unexpected(sel.error());
        }
        out.push_back(std::move(*sel));
        return out;
    }

    std::expected<std::int64_t, JSONPathError> integer(const ParseNode& n) const {
        const std::string_view t = text(n);
        std::int64_t v = 0;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || ptr != t.data() + t.size() || v < p_.index_min || v > p_.index_max) {
            return std::unexpected(parser_syntax("index out of range `" + std::string(t) + "`"));
        }
        return v;
    }

    std::expected<Selector, JSONPathError> selector(const ParseNode& n) {
        switch (n.rule) {
        case Rule::wildcard_selector:
            return Selector{Selector::Wildcard{}};
        case Rule::index_selector: {
            auto i = integer(n);
            if (!i) {
                return std::unexpected(i.error());
            }
            return Selector{Selector::Index{*i}};
        }
        case Rule::slice_selector: {
            Selector::Slice s;
            for (const ParseNode& c : n.children()) {
                auto i = integer(c);
                if (!i) {
                    return std::unexpected(i.error());
                }
                (c.rule == Rule::start ? s.start : c.rule == Rule::stop ? s.stop : s.step) = *i;
            }
            return Selector{s};
        }
        case Rule::filter_selector: {
            auto e = or_chain(n.children().front(), true);
            if (!e) {
                return std::unexpected(e.error());
            }
            return Selector{Selector::Filter{std::make_unique<FE>(std::move(*e))}};
        }
        case Rule::double_quoted:
        case Rule::single_quoted:
            return Selector{Selector::Name{string_value(n)}};
        default: // member_name_shorthand: the name as written
            return Selector{Selector::Name{std::string(text(n))}};
        }
    }

    std::string string_value(const ParseNode& n) const {
        const std::string_view raw = text(n);
        if (n.rule == Rule::double_quoted) {
            return parser_decode(raw);
        }
        std::string unquoted;
        unquoted.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\'') {
                unquoted += '\'';
                ++i;
            } else if (raw[i] == '\\' && i + 1 < raw.size()) {
                unquoted += raw.substr(i, 2);
                ++i;
            } else {
                unquoted += raw[i];
            }
        }
        return parser_decode(unquoted);
    }

    const FunctionSignature* signature_of(const FE& e) const {
        const auto* f = std::get_if<FE::Function>(&e.v);
        if (f == nullptr) {
            return nullptr;
        }
        auto it = p_.functions.find(f->name);
        return it == p_.functions.end() ? nullptr : &it->second;
    }

    std::optional<JSONPathError> test_result_check(const FE& e) const {
        if (const auto* sig = signature_of(e); sig != nullptr && sig->result == ExprType::Value) {
            return parser_type("result of " + std::get<FE::Function>(e.v).name + "() must be compared");
        }
        return std::nullopt;
    }

    std::optional<JSONPathError> comparable_check(const FE& e) const {
        if (const auto* sig = signature_of(e); sig != nullptr && sig->result != ExprType::Value) {
            return parser_type("result of " + std::get<FE::Function>(e.v).name + "() is not comparable");
        }
        return std::nullopt;
    }

    // Folds the operands of an "||" (or "&&") chain to the left.
    std::expected<FE, JSONPathError> chain(const ParseNode& n, bool check, ast::LogicalOperator op) {
        auto budget = enter(n.children().size());
        if (!budget) {
            return std::unexpected(budget.error());
        }
        std::optional<FE> acc;
        for (const ParseNode& c : n.children()) {
            auto e = op == ast::LogicalOperator::Or ? chain(c, check, ast::LogicalOperator::And) : basic(c);
            if (!e) {
                return std::unexpected(e.error());
            }
            if (check) {
                if (auto err = test_result_check(*e)) {
                    return std::unexpected(*err);
                }
            }
            if (!acc) {
                acc = std::move(*e);
            } else {
                acc = FE{FE::Logical{std::make_unique<FE>(std::move(*acc)), op,
                                     std::make_unique<FE>(std::move(*e))}};
            }
        }
        return std::move(*acc);
    }

    std::expected<FE, JSONPathError> or_chain(const ParseNode& n, bool check) {
        return chain(n, check, ast::LogicalOperator::Or);
    }

    std::expected<FE, JSONPathError> negated(const ParseNode& n, std::expected<FE, JSONPathError> operand) {
        if (!operand || n.children().front().rule != Rule::logical_not_op) {
            return operand;
        }
        return FE{FE::Not{std::make_unique<FE>(std::move(*operand))}};
    }

    std::expected<FE, JSONPathError> basic(const ParseNode& n) {
        switch (n.rule) {
        case Rule::paren_expr:
            return negated(n, or_chain(n.children().back(), true));
        case Rule::test_expr:
            return negated(n, test_operand(n.children().back()));
        default: { // comparison_expr
            auto lhs = comparable(n.children()[0]);
            if (!lhs) {
                return lhs;
            }
            const ast::ComparisonOperator op = comparison_operator(text(n.children()[1]));
            auto rhs = comparable(n.children()[2]);
            if (!rhs) {
                return rhs;
            }
            if (auto err = comparable_check(*lhs)) {
                return std::unexpected(*err);
            }
            if (auto err = comparable_check(*rhs)) {
                return std::unexpected(*err);
            }
            return FE{FE::Comparison{std::make_unique<FE>(std::move(*lhs)), op,
                                     std::make_unique<FE>(std::move(*rhs))}};
        }
        }
    }

    static ast::ComparisonOperator comparison_operator(std::string_view t) {
        using Op = ast::ComparisonOperator;
        if (t == "==") {
            return Op::Eq;
        }
        if (t == "!=") {
            return Op::Ne;
        }
        if (t == ">=") {
            return Op::Ge;
        }
        if (t == ">") {
            return Op::Gt;
        }
        if (t == "<=") {
            return Op::Le;
        }
        if (t == "<") {
            return Op::Lt;
        }
        return t == "in" ? Op::In : Op::Contains;
    }

    std::expected<FE, JSONPathError> query_expr(const ParseNode& n) {
        auto seg = fold(Segment{}, n.children());
        if (!seg) {
            return std::unexpected(seg.error());
        }
        const bool rel = n.rule == Rule::rel_query || n.rule == Rule::rel_singular_query;
        if (rel) {
            return FE{FE::RelQuery{ast::Query{std::move(*seg)}}};
        }
        return FE{FE::RootQuery{ast::Query{std::move(*seg)}}};
    }

    std::expected<FE, JSONPathError> test_operand(const ParseNode& n) {
        if (n.rule == Rule::function_expr) {
            return function_call(n);
        }
        return query_expr(n);
    }

    std::expected<FE, JSONPathError> comparable(const ParseNode& n) {
        switch (n.rule) {
        case Rule::double_quoted:
        case Rule::single_quoted:
            return FE{FE::String{string_value(n)}};
        case Rule::true_literal:
            return FE{FE::True{}};
        case Rule::false_literal:
            return FE{FE::False{}};
        case Rule::null:
            return FE{FE::Null{}};
        case Rule::number:
            return parser::parse_number(text(n));
        case Rule::array_literal: {
            FE::Array a;
            for (const ParseNode& c : n.children()) {
                auto item = comparable(c);
                if (!item) {
                    return item;
                }
                a.items.push_back(std::move(*item));
            }
            return FE{std::move(a)};
        }
        case Rule::function_expr:
            return function_call(n);
        default: // rel_singular_query, abs_singular_query
            return query_expr(n);
        }
    }

    std::expected<FE, JSONPathError> function_argument(const ParseNode& n) {
        switch (n.rule) {
        case Rule::rel_query:
        case Rule::root_query:
            return query_expr(n);
        case Rule::logical_or_expr:
            return or_chain(n, false);
        default:
            return comparable(n);
        }
    }

    static bool is_literal(const FE& e) {
        return std::holds_alternative<FE::True>(e.v) || std::holds_alternative<FE::False>(e.v) ||
               std::holds_alternative<FE::Null>(e.v) || std::holds_alternative<FE::Array>(e.v) ||
               std::holds_alternative<FE::String>(e.v) || std::holds_alternative<FE::Int>(e.v) ||
               std::holds_alternative<FE::Float>(e.v);
    }

    bool accepts(ExprType type, const FE& e) const {
        const bool query =
            std::holds_alternative<FE::RelQuery>(e.v) || std::holds_alternative<FE::RootQuery>(e.v);
        const FunctionSignature* sig = signature_of(e);
        switch (type) {
        case ExprType::Logical:
            return std::holds_alternative<FE::Logical>(e.v) || std::holds_alternative<FE::Comparison>(e.v) ||
                   query;
        case ExprType::Nodes:
            return query || (sig != nullptr && sig->result == ExprType::Nodes);
        case ExprType::Value: {
            if (is_literal(e) || (sig != nullptr && sig->result == ExprType::Value)) {
                return true;
            }
            if (const auto* r = std::get_if<FE::RelQuery>(&e.v)) {
                return r->query.is_singular();
            }
            if (const auto* r = std::get_if<FE::RootQuery>(&e.v)) {
                return r->query.is_singular();
            }
            return false;
        }
        }
        return false;
    }

    std::expected<FE, JSONPathError> function_call(const ParseNode& n) {
        const std::string name(text(n.children().front()));
        std::vector<FE> args;
        for (std::size_t i = 1; i < n.children().size(); ++i) {
            auto a = function_argument(n.children()[i]);
            if (!a) {
                return a;
            }
            args.push_back(std::move(*a));
        }
        auto it = p_.functions.find(name);
        if (it == p_.functions.end()) {
            return std::unexpected(
                JSONPathError{"unknown function `" + name + "`", JSONPathErrorType::NameError});
        }
        const FunctionSignature& sig = it->second;
        if (args.size() != sig.params.size()) {
            return std::unexpected(parser_type(name + "() takes " + std::to_string(sig.params.size()) +
                                               " argument" + (sig.params.size() >= 2 ? "s" : "") + " but " +
                                               std::to_string(args.size()) + " were given"));
        }
        static constexpr std::array<const char*, 3> type_names = {"Logical", "Nodes", "Value"};
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!accepts(sig.params[i], args[i])) {
                return std::unexpected(
                    parser_type("argument " + std::to_string(i + 1) + " of " + name + "() must be of a '" +
                                type_names[static_cast<std::size_t>(sig.params[i])] + "' type"));
            }
        }
        return FE{FE::Function{name, std::move(args)}};
    }

    const JSONPathParser& p_;
    std::string_view text_;
    std::size_t depth_ = 0;
};

} // namespace

JSONPathParser::JSONPathParser() : functions(parser::standard_functions()) {}

void JSONPathParser::add_function(std::string name, std::vector<ExprType> params, ExprType result) {
    functions[std::move(name)] = FunctionSignature{std::move(params), result};
}

std::expected<ast::Query, JSONPathError> JSONPathParser::parse(std::string_view query) const {
    auto nodes = JSONPath::parse(query);
    if (!nodes) {
        if (nodes.error().too_long) {
            return std::unexpected(
                parser_syntax("query longer than " + std::to_string(kMaxQueryBytes) + " bytes"));
        }
        if (nodes.error().too_deep) {
            return std::unexpected(parser_syntax("query nested deeper than " + std::to_string(kMaxNesting) +
                                                 " levels of filters, parentheses, calls and arrays"));
        }
        return std::unexpected(parser_syntax(parser_error_report(query, nodes.error())));
    }
    return QueryBuilder(*this, query).query(*nodes);
}

namespace ast {
std::expected<Query, JSONPathError> standard(std::string_view query) {
    return JSONPathParser().parse(query);
}
} // namespace ast

} // namespace kivo::jsonpath
