#include "kivo-internal/jsonpath/grammar.h"

#include <tao/pegtl.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <unordered_map>

// The rules below follow the grammar's rule list one to one. A rule with
// `node_id` makes a node (`atomic` ones keep no children), every other rule
// is silent; `nests` marks the rules whose nesting is bounded.
//
// Failure tracking (GrammarState::track): only node rules outside atomic
// ones are recorded, keyed by the offset where they began. A failure before
// the furthest offset F is ignored; beyond it the list restarts at that
// offset; at F a rule whose attempt added exactly one entry leaves that
// (more specific) entry standing, otherwise the list is cut back to what
// it held when the rule began (to nothing, when F was then another offset)
// and the rule is recorded.
//
// Function calls are memoised by offset. A call reached again at an offset
// where it matched gives the same nodes and leaves the failure record as it
// is: every failure inside it lies before the offset where the enclosing
// comparison then failed, so a replay could not record anything. A call
// that failed beyond its first byte fails again without replay for the same
// reason (its failures all lie at or before the furthest offset already
// recorded and would only add entries already there); one that failed at
// its first byte is cheap and simply runs again.

namespace kivo::jsonpath {

namespace {

namespace pg = tao::pegtl;

struct GrammarTooDeep {};

bool grammar_opens_with(const char* p, const char* end, char c) {
    return p != end && *p == c;
}

// Optional "!" and blanks, then "(".
bool grammar_opens_paren(const char* p, const char* end) {
    if (p != end && *p == '!') {
        ++p;
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
            ++p;
        }
    }
    return grammar_opens_with(p, end, '(');
}

// A function name, then "(".
bool grammar_opens_call(const char* p, const char* end) {
    if (p == end || *p < 'a' || *p > 'z') {
        return false;
    }
    while (p != end && ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')) {
        ++p;
    }
    return grammar_opens_with(p, end, '(');
}

struct GrammarMemo {
    bool matched = false;
    std::uint32_t end = 0;
    std::uint32_t max_fail = 0;
    std::vector<ParseNode> children;
};

// A node rule being matched: its children so far.
struct GrammarFrame {
    Rule rule = Rule::EOI;
    std::uint32_t start = 0;
    std::vector<ParseNode> children;
};

struct GrammarMark {
    std::uint32_t pos = 0;
    std::uint32_t children = 0;
    std::uint32_t err_size = 0;
    std::uint32_t prev_attempts = 0;
    std::size_t f_at_start = 0;
    bool node = false;
};

class GrammarState {
public:
    explicit GrammarState(std::string_view text) : base_(text.data()) { frames_.emplace_back(); }

    template <class In>
    [[nodiscard]] std::uint32_t offset(const In& in) const {
        return static_cast<std::uint32_t>(in.current() - base_);
    }

    // A nesting rule one level past the bound fails when it would not
    // open here anyway (an alternative being tried); when its opening
    // token is there, the whole parse stops as too deep.
    template <class R, class In>
    void start(const In& in) {
        const std::uint32_t pos = offset(in);
        GrammarMark m;
        m.pos = pos;
        m.children = static_cast<std::uint32_t>(frames_.back().children.size());
        if constexpr (requires { R::nests; }) {
            if (++nesting_ > kMaxNesting && R::opens(in.current(), in.end())) {
                throw GrammarTooDeep{};
            }
        }
        if constexpr (requires { R::node_id; }) {
            if (atomic_ == 0) {
                m.node = true;
                m.err_size = static_cast<std::uint32_t>(expected_.size());
                m.prev_attempts = attempts_at(pos);
                m.f_at_start = furthest_;
                frames_.push_back(GrammarFrame{R::node_id, pos, {}});
            }
            if constexpr (requires { R::atomic; }) {
                ++atomic_;
            }
        }
        marks_.push_back(m);
    }

    template <class R>
    void success(std::uint32_t pos) {
        const GrammarMark m = leave<R>();
        if (m.node) {
            GrammarFrame f = std::move(frames_.back());
            frames_.pop_back();
            ParseNode n;
            n.rule = f.rule;
            n.start = f.start;
            n.end = pos;
            if (!f.children.empty()) {
                n.kids = std::make_shared<const std::vector<ParseNode>>(std::move(f.children));
            }
            frames_.back().children.push_back(std::move(n));
        }
    }

    template <class R>
    void failure() {
        const GrammarMark m = leave<R>();
        if (m.node) {
            frames_.pop_back();
            if constexpr (requires { R::node_id; }) {
                track(R::node_id, m);
            }
        }
        auto& children = frames_.back().children;
        children.erase(children.begin() + m.children, children.end());
    }

    // The memoised function call; `body` matches the rule's definition.
    template <class In, class Body>
    bool memo_function(In& in, const Body& body) {
        const std::uint32_t pos = offset(in);
        if (auto it = memo_.find(pos); it != memo_.end()) {
            const GrammarMemo& e = it->second;
            if (e.matched) {
                auto& children = frames_.back().children;
                children.insert(children.end(), e.children.begin(), e.children.end());
                in.bump(e.end - pos);
                max_fail_ = std::max(max_fail_, e.max_fail);
                return true;
            }
            if (e.max_fail > pos) {
                max_fail_ = std::max(max_fail_, e.max_fail);
                return false;
            }
        }
        const std::uint32_t saved_max = max_fail_;
        max_fail_ = pos;
        const std::size_t before = frames_.back().children.size();
        const bool ok = body();
        GrammarMemo e;
        e.matched = ok;
        e.end = offset(in);
        e.max_fail = max_fail_;
        if (ok) {
            const auto& children = frames_.back().children;
            e.children.assign(children.begin() + static_cast<std::ptrdiff_t>(before), children.end());
        }
        max_fail_ = std::max(saved_max, max_fail_);
        memo_[pos] = std::move(e);
        return ok;
    }

    [[nodiscard]] std::vector<ParseNode> take_nodes() { return std::move(frames_.front().children); }

    [[nodiscard]] GrammarError error() const {
        GrammarError e;
        e.offset = furthest_;
        e.expected = expected_;
        std::sort(e.expected.begin(), e.expected.end());
        e.expected.erase(std::unique(e.expected.begin(), e.expected.end()), e.expected.end());
        return e;
    }

private:
    template <class R>
    GrammarMark leave() {
        const GrammarMark m = marks_.back();
        marks_.pop_back();
        if constexpr (requires { R::nests; }) {
            --nesting_;
        }
        if constexpr (
            requires { R::node_id; } && requires { R::atomic; }) {
            --atomic_;
        }
        return m;
    }

    [[nodiscard]] std::uint32_t attempts_at(std::size_t pos) const {
        return pos == furthest_ ? static_cast<std::uint32_t>(expected_.size()) : 0;
    }

    void track(Rule rule, const GrammarMark& m) {
        max_fail_ = std::max(max_fail_, m.pos);
        const std::uint32_t curr = attempts_at(m.pos);
        if (curr > m.prev_attempts && curr - m.prev_attempts == 1) {
            return;
        }
        if (m.pos == furthest_) {
            if (m.f_at_start == furthest_) {
                expected_.resize(m.err_size);
            } else {
                expected_.clear();
            }
        }
        if (m.pos > furthest_) {
            expected_.clear();
            furthest_ = m.pos;
        }
        if (m.pos == furthest_) {
            expected_.push_back(rule);
        }
    }

    const char* base_;
    std::vector<GrammarFrame> frames_; // frames_[0] holds the top-level nodes
    std::vector<GrammarMark> marks_;
    int atomic_ = 0;
    std::size_t nesting_ = 0;
    std::size_t furthest_ = 0;
    std::vector<Rule> expected_;
    std::uint32_t max_fail_ = 0;
    std::unordered_map<std::uint32_t, GrammarMemo> memo_;
};

// Terminals that make no node cannot add or drop nodes: they run without
// the hooks.
template <class R>
constexpr bool grammar_hooked = !std::is_same_v<typename R::subs_t, pg::empty_list> || requires {
    R::node_id;
};

template <class R>
struct GrammarControl : pg::normal<R> {
    static constexpr bool enable = grammar_hooked<R>;

    template <class In>
    static void start(const In& in, GrammarState& st) {
        st.template start<R>(in);
    }
    template <class In>
    static void success(const In& in, GrammarState& st) {
        st.success<R>(st.offset(in));
    }
    template <class In>
    static void failure(const In&, GrammarState& st) {
        st.failure<R>();
    }
};

#define JP_NODE(name) static constexpr Rule node_id = Rule::name
#define JP_ATOMIC(name)                                                                                      \
    static constexpr Rule node_id = Rule::name;                                                              \
    static constexpr bool atomic = true

using pg::one;
using pg::opt;
using pg::plus;
using pg::seq;
using pg::sor;
using pg::star;
using pg::string;

// Shorthands that are not rules.
using DIGIT = pg::ascii::range<'0', '9'>;
using DIGIT1 = pg::ascii::range<'1', '9'>;
using HEXDIG = sor<DIGIT, pg::ascii::range<'a', 'f'>, pg::ascii::range<'A', 'F'>>;
using ALPHA = sor<pg::ascii::range<'a', 'z'>, pg::ascii::range<'A', 'Z'>>;
using LCALPHA = pg::ascii::range<'a', 'z'>;

struct B : one<' ', '\t', '\n', '\r'> {};
struct S : star<B> {};
struct root_identifier : one<'$'> {};
struct current_node_identifier : one<'@'> {};

struct logical_or_expr;
struct function_expr;
struct bracketed_selection;

// Member names.
struct name_first : sor<ALPHA, one<'_'>, pg::utf8::range<0x80, 0xD7FF>, pg::utf8::range<0xE000, 0x10FFFF>> {};
struct name_char : sor<name_first, DIGIT> {};
struct member_name_shorthand : seq<name_first, star<name_char>> {
    JP_NODE(member_name_shorthand);
};

// Selectors.
struct wildcard_selector : one<'*'> {
    JP_NODE(wildcard_selector);
};
struct int_ : sor<one<'0'>, seq<opt<one<'-'>>, DIGIT1, star<DIGIT>>> {
    JP_NODE(int_);
};
struct index_selector : seq<int_> {
    JP_ATOMIC(index_selector);
};
struct start : seq<int_> {
    JP_ATOMIC(start);
};
struct stop : seq<int_> {
    JP_ATOMIC(stop);
};
struct step : seq<int_> {
    JP_ATOMIC(step);
};
struct slice_selector : seq<opt<start, S>, one<':'>, S, opt<stop, S>, opt<one<':'>, opt<S, step>>> {
    JP_NODE(slice_selector);
};

// String literals.
struct ESC : one<'\\'> {};
struct high_surrogate : seq<one<'D', 'd'>, one<'8', '9', 'A', 'a', 'B', 'b'>, HEXDIG, HEXDIG> {};
struct low_surrogate : seq<one<'D', 'd'>, one<'C', 'c', 'D', 'd', 'E', 'e', 'F', 'f'>, HEXDIG, HEXDIG> {};
struct non_surrogate
    : sor<seq<sor<DIGIT, one<'A', 'a', 'B', 'b', 'C', 'c', 'E', 'e', 'F', 'f'>>, HEXDIG, HEXDIG, HEXDIG>,
          seq<one<'D', 'd'>, pg::ascii::range<'0', '7'>, HEXDIG, HEXDIG>> {};
struct hexchar : sor<non_surrogate, seq<high_surrogate, one<'\\'>, one<'u'>, low_surrogate>> {};
struct escapable : sor<one<'b', 'f', 'n', 'r', 't', '/', '\\'>, seq<one<'u'>, hexchar>> {};
struct unescaped : sor<pg::utf8::range<0x20, 0x21>, pg::utf8::range<0x23, 0x26>, pg::utf8::range<0x28, 0x5B>,
                       pg::utf8::range<0x5D, 0xD7FF>, pg::utf8::range<0xE000, 0x10FFFF>> {};
struct double_quoted_char : sor<unescaped, one<'\''>, seq<ESC, sor<one<'"'>, escapable>>> {};
struct single_quoted_char : sor<unescaped, one<'"'>, seq<ESC, sor<one<'\''>, escapable>>> {};
struct double_quoted : star<double_quoted_char> {
    JP_NODE(double_quoted);
};
struct single_quoted : star<single_quoted_char> {
    JP_NODE(single_quoted);
};
struct string_literal
    : sor<seq<one<'"'>, double_quoted, one<'"'>>, seq<one<'\''>, single_quoted, one<'\''>>> {};
struct name_selector : seq<string_literal> {};

// Literals.
struct true_literal : string<'t', 'r', 'u', 'e'> {
    JP_NODE(true_literal);
};
struct false_literal : string<'f', 'a', 'l', 's', 'e'> {
    JP_NODE(false_literal);
};
struct null : string<'n', 'u', 'l', 'l'> {
    JP_NODE(null);
};
struct frac : seq<one<'.'>, plus<DIGIT>> {
    JP_NODE(frac);
};
struct exp : seq<one<'e', 'E'>, opt<one<'-', '+'>>, plus<DIGIT>> {
    JP_NODE(exp);
};
struct number : seq<sor<int_, string<'-', '0'>>, opt<frac>, opt<exp>> {
    JP_NODE(number);
};
struct literal;
struct array_literal : seq<one<'['>, S, opt<literal, star<S, one<','>, S, literal>>, S, one<']'>> {
    JP_NODE(array_literal);
    static constexpr bool nests = true;
    static bool opens(const char* p, const char* end) { return grammar_opens_with(p, end, '['); }
};
struct literal : sor<number, string_literal, array_literal, true_literal, false_literal, null> {};

// Queries.
struct child_segment
    : sor<bracketed_selection, seq<one<'.'>, sor<wildcard_selector, member_name_shorthand>>> {
    JP_NODE(child_segment);
};
struct descendant_segment
    : seq<string<'.', '.'>, sor<bracketed_selection, wildcard_selector, member_name_shorthand>> {
    JP_NODE(descendant_segment);
};
struct segment : sor<child_segment, descendant_segment> {};
struct segments : star<S, segment> {};
struct rel_query : seq<current_node_identifier, segments> {
    JP_NODE(rel_query);
};
struct root_query : seq<root_identifier, segments> {
    JP_NODE(root_query);
};
struct filter_query : sor<rel_query, root_query> {};

// Singular queries.
struct name_segment : sor<seq<one<'['>, name_selector, one<']'>>, seq<one<'.'>, member_name_shorthand>> {
    JP_NODE(name_segment);
};
struct index_segment : seq<one<'['>, index_selector, one<']'>> {
    JP_NODE(index_segment);
};
struct singular_query_segments : star<S, sor<name_segment, index_segment>> {};
struct rel_singular_query : seq<current_node_identifier, singular_query_segments> {
    JP_NODE(rel_singular_query);
};
struct abs_singular_query : seq<root_identifier, singular_query_segments> {
    JP_NODE(abs_singular_query);
};
struct singular_query : sor<rel_singular_query, abs_singular_query> {};

// Filter expressions.
struct logical_expr : seq<logical_or_expr> {};
struct logical_not_op : one<'!'> {
    JP_NODE(logical_not_op);
};
struct paren_expr : seq<opt<logical_not_op, S>, one<'('>, S, logical_expr, S, one<')'>> {
    JP_NODE(paren_expr);
    static constexpr bool nests = true;
    static bool opens(const char* p, const char* end) { return grammar_opens_paren(p, end); }
};
struct test_expr : seq<opt<logical_not_op, S>, sor<filter_query, function_expr>> {
    JP_NODE(test_expr);
};
struct comparison_op : sor<string<'=', '='>, string<'!', '='>, string<'<', '='>, string<'>', '='>, one<'<'>,
                           one<'>'>, string<'c', 'o', 'n', 't', 'a', 'i', 'n', 's'>, string<'i', 'n'>> {
    JP_NODE(comparison_op);
};
struct comparable : sor<literal, singular_query, function_expr> {};
struct comparison_expr : seq<comparable, S, comparison_op, S, comparable> {
    JP_NODE(comparison_expr);
};
struct basic_expr : sor<paren_expr, comparison_expr, test_expr> {};
struct logical_and_expr : seq<basic_expr, star<S, string<'&', '&'>, S, basic_expr>> {
    JP_NODE(logical_and_expr);
};
struct logical_or_expr : seq<logical_and_expr, star<S, string<'|', '|'>, S, logical_and_expr>> {
    JP_NODE(logical_or_expr);
};
struct filter_selector : seq<one<'?'>, S, logical_expr> {
    JP_NODE(filter_selector);
    static constexpr bool nests = true;
    static bool opens(const char* p, const char* end) { return grammar_opens_with(p, end, '?'); }
};
struct selector : sor<name_selector, wildcard_selector, slice_selector, index_selector, filter_selector> {};
struct bracketed_selection : seq<one<'['>, S, selector, star<S, one<','>, S, selector>, S, one<']'>> {
    JP_NODE(bracketed_selection);
};

// Function calls.
struct function_name_first : LCALPHA {};
struct function_name_char : sor<function_name_first, one<'_'>, DIGIT> {};
struct function_name : seq<function_name_first, star<function_name_char>> {
    JP_NODE(function_name);
};
struct function_argument : sor<filter_query, logical_expr, function_expr, literal> {};
struct function_expr_body
    : seq<function_name, one<'('>, S, opt<function_argument, star<S, one<','>, S, function_argument>>, S,
          one<')'>> {};
struct function_expr {
    JP_NODE(function_expr);
    static constexpr bool nests = true;
    static bool opens(const char* p, const char* end) { return grammar_opens_call(p, end); }
    using rule_t = function_expr;
    using subs_t = pg::type_list<function_expr_body>;

    template <pg::apply_mode A, pg::rewind_mode M, template <typename...> class Action,
              template <typename...> class Control, class In>
    [[nodiscard]] static bool match(In& in, GrammarState& st) {
        auto m = in.template mark<pg::rewind_mode::required>();
        return m(st.memo_function(in, [&] {
            return Control<function_expr_body>::template match<A, pg::rewind_mode::required, Action, Control>(
                in, st);
        }));
    }
};

// The whole query.
struct EOI : pg::eof {
    JP_NODE(EOI);
};
struct jsonpath_query : seq<root_identifier, segments> {};
struct jsonpath : seq<jsonpath_query, EOI> {};

#undef JP_NODE
#undef JP_ATOMIC

constexpr std::array<std::string_view, kRuleCount> kRuleNames = {
    "EOI",
    "jsonpath",
    "jsonpath_query",
    "segments",
    "B",
    "S",
    "root_identifier",
    "current_node_identifier",
    "segment",
    "child_segment",
    "descendant_segment",
    "bracketed_selection",
    "selector",
    "wildcard_selector",
    "name_selector",
    "index_selector",
    "slice_selector",
    "filter_selector",
    "int",
    "start",
    "stop",
    "step",
    "string_literal",
    "double_quoted",
    "single_quoted",
    "double_quoted_char",
    "single_quoted_char",
    "ESC",
    "escapable",
    "hexchar",
    "non_surrogate",
    "high_surrogate",
    "low_surrogate",
    "unescaped",
    "logical_expr",
    "logical_or_expr",
    "logical_and_expr",
    "basic_expr",
    "paren_expr",
    "logical_not_op",
    "test_expr",
    "filter_query",
    "root_query",
    "rel_query",
    "comparison_expr",
    "comparison_op",
    "comparable",
    "literal",
    "true_literal",
    "false_literal",
    "null",
    "number",
    "frac",
    "exp",
    "array_literal",
    "singular_query",
    "rel_singular_query",
    "abs_singular_query",
    "singular_query_segments",
    "name_segment",
    "index_segment",
    "function_expr",
    "function_name",
    "function_name_first",
    "function_name_char",
    "function_argument",
    "member_name_shorthand",
    "name_first",
    "name_char",
};

} // namespace

std::string_view rule_name(Rule rule) {
    return kRuleNames[static_cast<std::size_t>(rule)];
}

std::expected<std::vector<ParseNode>, GrammarError> JSONPath::parse(std::string_view query) {
    if (query.size() > kMaxQueryBytes) {
        GrammarError e;
        e.too_long = true;
        return std::unexpected(e);
    }
    GrammarState st(query);
    pg::memory_input<pg::tracking_mode::lazy> in(query.data(), query.size(), "");
    try {
        if (pg::parse<jsonpath, pg::nothing, GrammarControl>(in, st)) {
            return st.take_nodes();
        }
    } catch (const GrammarTooDeep&) {
        GrammarError e;
        e.too_deep = true;
        return std::unexpected(e);
    }
    return std::unexpected(st.error());
}

} // namespace kivo::jsonpath
