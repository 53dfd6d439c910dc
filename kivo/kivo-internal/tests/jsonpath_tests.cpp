// The JSONPath query language: grammar and parser (the model as a debug
// dump), error texts, the canonical text form, and evaluation over a real
// document; then queries built to make a naive parser or walk blow up.
#include "kivo-internal/jsonpath/evaluate.h"
#include "kivo-internal/jsonpath/grammar.h"
#include "kivo-internal/jsonpath/parser.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/path_value_access.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace kivo::jsonpath {
namespace {

std::string dump(std::string_view query) {
    auto q = JSONPathParser().parse(query);
    return q ? ast::debug_string(*q) : "error: " + q.error().message;
}

TEST(JsonPathParser, BuildsTheQueryModel) {
    struct Row {
        const char* query;
        const char* model;
    };
    const Row rows[] = {
        {"$", "Root"},
        {"$.a.b", R"(Child(Child(Root, [Name "a"]), [Name "b"]))"},
        {"$..*", "Descendant(Root, [Wildcard])"},
        {"$['a','b',0]", R"(Child(Root, [Name "a", Name "b", Index 0]))"},
        {"$[1:]", "Child(Root, [Slice(1, -, -)])"},
        {"$[::-1]", "Child(Root, [Slice(-, -, -1)])"},
        {"$[::0]", "Child(Root, [Slice(-, -, 0)])"},
        {"$[ 1 : 2 : 3 ]", "Child(Root, [Slice(1, 2, 3)])"},
        {"$[1 :  : 3]", "Child(Root, [Slice(1, -, 3)])"},
        {"$[9007199254740991]", "Child(Root, [Index 9007199254740991])"},
        {"$[-9007199254740991]", "Child(Root, [Index -9007199254740991])"},
        {R"($['a\'b'])", R"(Child(Root, [Name "a'b"]))"},
        {R"($['\u00e9'])", "Child(Root, [Name \"\xC3\xA9\"])"},
        {R"($['\uD83D\uDE00'])", "Child(Root, [Name \"\xF0\x9F\x98\x80\"])"},
        {R"($["\u0041\u0042"])", R"(Child(Root, [Name "AB"]))"},
        {R"($["a\"b\\c\/d\n"])", "Child(Root, [Name \"a\"b\\c/d\n\"])"},
        {"$.a_b", R"(Child(Root, [Name "a_b"]))"},
        {"$['']", R"(Child(Root, [Name ""]))"},
        {"$ .a", R"(Child(Root, [Name "a"]))"},
        {"$..['a']..b", R"(Descendant(Descendant(Root, [Name "a"]), [Name "b"]))"},
        {"$.\xC3\xA9t\xC3\xA9", "Child(Root, [Name \"\xC3\xA9t\xC3\xA9\"])"},
        {"$[?@.a == 1]",
         R"(Child(Root, [Filter(Comparison(RelQuery(Child(Root, [Name "a"])), Eq, Int 1))]))"},
        {"$[?@.a]", R"(Child(Root, [Filter(RelQuery(Child(Root, [Name "a"])))]))"},
        {"$[?(@.a)]", R"(Child(Root, [Filter(RelQuery(Child(Root, [Name "a"])))]))"},
        {"$[?!@.a]", R"(Child(Root, [Filter(Not(RelQuery(Child(Root, [Name "a"]))))]))"},
        {"$[?! (@.a)]", R"(Child(Root, [Filter(Not(RelQuery(Child(Root, [Name "a"]))))]))"},
        {"$[?@.a || @.b || @.c]",
         "Child(Root, [Filter(Or(Or(RelQuery(Child(Root, [Name \"a\"])), "
         "RelQuery(Child(Root, [Name \"b\"]))), RelQuery(Child(Root, [Name \"c\"]))))])"},
        {"$[?@.a && @.b || @.c]",
         "Child(Root, [Filter(Or(And(RelQuery(Child(Root, [Name \"a\"])), "
         "RelQuery(Child(Root, [Name \"b\"]))), RelQuery(Child(Root, [Name \"c\"]))))])"},
        {"$[?@.a in [1, 'x', null]]",
         R"(Child(Root, [Filter(Comparison(RelQuery(Child(Root, [Name "a"])), In, Array[Int 1, String "x", Null]))]))"},
        {"$[?@['a'][0] contains 'x']",
         R"(Child(Root, [Filter(Comparison(RelQuery(Child(Child(Root, [Name "a"]), [Index 0])), Contains, String "x"))]))"},
        {"$[?$.limit>=-0]",
         R"(Child(Root, [Filter(Comparison(RootQuery(Child(Root, [Name "limit"])), Ge, Int 0))]))"},
        {"$[?@ < 2.5e1]", "Child(Root, [Filter(Comparison(RelQuery(Root), Lt, Float 25))])"},
        {"$[?@ == 99999999999999999999]",
         "Child(Root, [Filter(Comparison(RelQuery(Root), Eq, Float 100000000000000000000))])"},
        {"$[?@ == 1e400]", "Child(Root, [Filter(Comparison(RelQuery(Root), Eq, Float inf))])"},
        {"$[?count(@.*) > 1]",
         "Child(Root, [Filter(Comparison(Function count(RelQuery(Child(Root, [Wildcard]))), Gt, Int 1))])"},
        {"$[?length(value(@..a)) > 0]",
         "Child(Root, [Filter(Comparison(Function length(Function value(RelQuery(Descendant(Root, [Name "
         "\"a\"])))), Gt, Int 0))])"},
        {"$[?!length(@.a)]",
         R"(Child(Root, [Filter(Not(Function length(RelQuery(Child(Root, [Name "a"])))))]))"},
        {"$[?match(@.a, @.b)]",
         R"(Child(Root, [Filter(Function match(RelQuery(Child(Root, [Name "a"])), RelQuery(Child(Root, [Name "b"]))))]))"},
        {"$[?count(1 == @.a) > 0]", "error: argument 1 of count() must be of a 'Nodes' type"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(dump(row.query), row.model) << row.query;
    }
}

TEST(JsonPathParser, ReportsErrorsWithTheirExactTexts) {
    struct Row {
        const char* query;
        JSONPathErrorType type;
        const char* message; // nullptr: only the type is checked
    };
    using T = JSONPathErrorType;
    const Row rows[] = {
        {"$x", T::SyntaxError,
         " --> 1:2\n  |\n1 | $x\n  |  ^---\n  |\n  = expected EOI, descendant_segment, or "
         "bracketed_selection"},
        {"x", T::SyntaxError, " --> 1:1\n  |\n1 | x\n  | ^---\n  |\n  = unknown parsing error"},
        {"", T::SyntaxError, " --> 1:1\n  |\n1 | \n  | ^---\n  |\n  = unknown parsing error"},
        {" $", T::SyntaxError, " --> 1:1\n  |\n1 |  $\n  | ^---\n  |\n  = unknown parsing error"},
        {"$ ", T::SyntaxError,
         " --> 1:3\n  |\n1 | $ \n  |   ^---\n  |\n  = expected descendant_segment or bracketed_selection"},
        {"$\t\t.", T::SyntaxError,
         " --> 1:5\n  |\n1 | $\t\t.\n  |  \t\t ^---\n  |\n  = expected wildcard_selector or "
         "member_name_shorthand"},
        {"$\n$", T::SyntaxError,
         " --> 2:1\n  |\n2 | $\n  | ^---\n  |\n  = expected descendant_segment or bracketed_selection"},
        {"$[9007199254740992]", T::SyntaxError, "index out of range `9007199254740992`"},
        {"$[1:99999999999999999999]", T::SyntaxError, "index out of range `99999999999999999999`"},
        {"$[?length(@.a)]", T::TypeError, "result of length() must be compared"},
        {"$[?(length(@.a))]", T::TypeError, "result of length() must be compared"},
        {"$[?@.b && count(@.*)]", T::TypeError, "result of count() must be compared"},
        {"$[?match(@.a, 'x') == true]", T::TypeError, "result of match() is not comparable"},
        {"$[?count(@.a, @.b) > 0]", T::TypeError, "count() takes 1 argument but 2 were given"},
        {"$[?match(@.a) ]", T::TypeError, "match() takes 2 arguments but 1 were given"},
        {"$[?foo(@.a)]", T::NameError, "unknown function `foo`"},
        {"$[?length(foo(@)) > 0]", T::NameError, "unknown function `foo`"},
        {"$[?length(@.*) > 1]", T::TypeError, "argument 1 of length() must be of a 'Value' type"},
        {"$[?count(1) > 0]", T::TypeError, "argument 1 of count() must be of a 'Nodes' type"},
        {"$[?count(value(@.a)) > 0]", T::TypeError, "argument 1 of count() must be of a 'Nodes' type"},
        {"$[?length(1 == 1) > 0]", T::TypeError, "argument 1 of length() must be of a 'Value' type"},
        {"$[?match(@..a, 'x')]", T::TypeError, "argument 1 of match() must be of a 'Value' type"},
        {"$[?Length(@.a) > 0]", T::SyntaxError, nullptr},
        {"$[?count(@.a && @.b) > 0]", T::SyntaxError, nullptr},
        {"$[?@.* == 1]", T::SyntaxError, nullptr},
        {"$[?@.a == $..b]", T::SyntaxError, nullptr},
        {"$.", T::SyntaxError, nullptr},
        {"$..", T::SyntaxError, nullptr},
        {"$. a", T::SyntaxError, nullptr},
        {"$[1,]", T::SyntaxError, nullptr},
        {"$[]", T::SyntaxError, nullptr},
        {"$[01]", T::SyntaxError, nullptr},
        {"$[-0]", T::SyntaxError, nullptr},
        {"$.1a", T::SyntaxError, nullptr},
        {"$.a-b", T::SyntaxError, nullptr},
        {R"($["\'"])", T::SyntaxError, nullptr},
        {"$['\t']", T::SyntaxError, nullptr},
        {R"($['\uD83D'])", T::SyntaxError, nullptr},
        {R"($['\uDE00'])", T::SyntaxError, nullptr},
        {R"($['\U0041'])", T::SyntaxError, nullptr},
        {"$[?true]", T::SyntaxError, nullptr},
        {"$[?@.a == 1.]", T::SyntaxError, nullptr},
        {"$[?@.a == .5]", T::SyntaxError, nullptr},
        {"$[?@.a == 1e]", T::SyntaxError, nullptr},
        {"$[?length (@.a) > 0]", T::SyntaxError, nullptr},
        {"$[?_f(@.a) > 0]", T::SyntaxError, nullptr},
        {"$[?@.a in [1,]]", T::SyntaxError, nullptr},
        {"$[0]x", T::SyntaxError, nullptr},
        {"$\xFF", T::SyntaxError, nullptr},
    };
    for (const Row& row : rows) {
        auto q = JSONPathParser().parse(row.query);
        ASSERT_FALSE(q.has_value()) << row.query;
        EXPECT_EQ(q.error().error_type, row.type) << row.query;
        if (row.message != nullptr) {
            EXPECT_EQ(q.error().message, row.message) << row.query;
        }
    }
    // The underline follows characters, not bytes.
    auto wide = JSONPathParser().parse("$.\xC3\xA9[");
    ASSERT_FALSE(wide);
    EXPECT_NE(wide.error().message.find(" --> 1:5\n"), std::string::npos) << wide.error().message;
}

TEST(JsonPathParser, GrammarAcceptsWhitespaceOnlyWhereItMayStand) {
    const char* ok[] = {"$[ 'a' , 1 ]",
                        "$[?@.a&&@.b]",
                        "$[? @.a == 1 ]",
                        "$[?( @.a )]",
                        "$[?count( @.* )>1]",
                        "$[?@.a in[ 1 , [2] ]]",
                        "$[?@.a<=1]",
                        "$[?'x'in@.a]",
                        "$[?f()]",
                        "$[:]",
                        "$[::]",
                        "$[:3]",
                        "$[::2]",
                        "$[?@.a == -0.5e+3]"};
    for (const char* q : ok) {
        auto r = JSONPathParser().parse(q);
        // f() is unknown: the grammar took it, the names step refused it.
        EXPECT_TRUE(r.has_value() || r.error().error_type == JSONPathErrorType::NameError) << q;
    }
    const char* bad[] = {"$.. a",    "$[ ?@.a]x",      "$[?@.a == 1 && ]", "$[?(@.a]",
                         "$['a' ]x", "$[?@[ 0] == 1]", "$[?@.a == [1][0]]"};
    for (const char* q : bad) {
        EXPECT_FALSE(JSONPathParser().parse(q).has_value()) << q;
    }
}

TEST(JsonPathParser, GrammarReportsTheFurthestFailureAndWhatWasExpected) {
    auto e = JSONPath::parse("$ ");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().offset, 2u);
    EXPECT_EQ(e.error().expected, (std::vector<Rule>{Rule::descendant_segment, Rule::bracketed_selection}));
    auto nodes = JSONPath::parse("$.a['b']");
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 3u);
    EXPECT_EQ((*nodes)[0].rule, Rule::child_segment);
    EXPECT_EQ((*nodes)[0].children().front().rule, Rule::member_name_shorthand);
    EXPECT_EQ((*nodes)[1].children().front().children().front().rule, Rule::single_quoted);
    EXPECT_EQ((*nodes)[1].children().front().children().front().text("$.a['b']"), "b");
    EXPECT_EQ((*nodes)[2].rule, Rule::EOI);
    EXPECT_EQ((*nodes)[2].start, (*nodes)[2].end);
    // An index is atomic: no int node inside it.
    auto index = JSONPath::parse("$[-12]");
    ASSERT_TRUE(index);
    EXPECT_TRUE((*index)[0].children().front().children().front().children().empty());
    EXPECT_EQ(rule_name(Rule::int_), "int");
}

TEST(JsonPathParser, NumbersReadAsIntegersOrFloats) {
    struct Row {
        const char* text;
        const char* model;
    };
    const Row rows[] = {{"-0", "Int 0"},
                        {"12", "Int 12"},
                        {"-9223372036854775808", "Int -9223372036854775808"},
                        {"9223372036854775808", "Float 9223372036854775808"},
                        {"1.5", "Float 1.5"},
                        {"1E2", "Float 100"},
                        {"-0.0", "Float -0"},
                        {"1e-400", "Float 0"},
                        {"-1e400", "Float -inf"}};
    for (const Row& row : rows) {
        auto n = parser::parse_number(row.text);
        ASSERT_TRUE(n) << row.text;
        EXPECT_EQ(ast::debug_string(*n), row.model) << row.text;
    }
}

TEST(JsonPathText, PrintsTheCanonicalForm) {
    struct Row {
        const char* query;
        const char* text;
    };
    const Row rows[] = {
        {"$", "$"},
        {"$.a[0]", "$['a'][0]"},
        {"$.a.b", "$['a']['b']"},
        {"$..*", "$..[*]"},
        {"$['a',0]", "$['a', 0]"},
        {"$..['a','b']", "$..['a', 'b']"},
        {"$[?@.price < 10]", "$[?@['price'] < 10]"},
        {"$[?@.a == 1 && !@.b]", "$[?(@['a'] == 1 && !@['b'])]"},
        {"$[?@.a || @.b || @.c]", "$[?((@['a'] || @['b']) || @['c'])]"},
        {"$[?count(@.*) > 1]", "$[?count(@[*]) > 1]"},
        {"$[?@.a in [1, 'x', null]]", "$[?@['a'] in [1, 'x', null]]"},
        {"$[1:5]", "$[1:5:1]"},
        {"$[::-1]", "$[::-1]"},
        {"$[:]", "$[::1]"},
        {R"($['it\'s'])", "$['it's']"},
        {"$[?!(@.a == 1)]", "$[?!@['a'] == 1]"},
        {"$[?@ == 1.0]", "$[?@ == 1]"},
        {"$[?@ == 2.5]", "$[?@ == 2.5]"},
        {"$[?@ == 1e-7]", "$[?@ == 0.0000001]"},
        {"$[?@ == true || $.x == false]", "$[?(@ == true || $['x'] == false)]"},
        {"$[?value(@..a) == null]", "$[?value(@..['a']) == null]"},
    };
    for (const Row& row : rows) {
        auto q = JSONPathParser().parse(row.query);
        ASSERT_TRUE(q) << row.query << ": " << q.error().message;
        EXPECT_EQ(ast::to_string(*q), row.text) << row.query;
    }
}

TEST(JsonPathText, ErrorsPrintTheirMessagesAndLabels) {
    EXPECT_EQ(
        JsonPathError({JsonPathError::Kind::InvalidJsonPath, "index out of range `99999999999999999999`"})
            .to_string(),
        "Invalid JSONPath: index out of range `99999999999999999999`");
    EXPECT_EQ(JsonPathError({JsonPathError::Kind::EvaluationError, "x"}).to_string(),
              "JSONPath evaluation error: x");
    const JSONPathError name{"unknown function `foo`", JSONPathErrorType::NameError};
    std::ostringstream os;
    os << name << '|' << name.error_type << '|' << JSONPathErrorType::SyntaxError << '|'
       << JSONPathErrorType::TypeError << '|' << JSONPathErrorType::LexerError;
    EXPECT_EQ(os.str(), "unknown function `foo`|name error:|syntax error:|type error:|lexer error:");
    EXPECT_TRUE(JSONPathParser().parse("$.a[0]")->is_singular());
    EXPECT_FALSE(JSONPathParser().parse("$.a[*]")->is_singular());
    EXPECT_FALSE(JSONPathParser().parse("$.a['b','c']")->is_singular());
    EXPECT_EQ(ast::standard("$").value().segment.kind, ast::Segment::Kind::Root);
    EXPECT_EQ(JSONPathParser().functions.size(), 5u);
}

// A document with: "m" {x: 1, c: {x: 2}} (c a child map), "list" [1, 2, 3],
// "objs" [{a: 1}, {b: 2}], "cfg" {limit: 2}, "names" ["abcd", "éé", "ab"],
// "nest" [{limit: 5, items: [5, 6]}, {limit: 1, items: [5]}], text "t".
struct JsonPathDoc {
    KivoDoc doc;
    MapHandler m{BasicHandler::new_in(ContainerID::new_root("m", ContainerType::Map), doc)};

    JsonPathDoc() {
        doc.start_auto_commit();
        auto list = [&](const char* name, std::vector<KivoValue> values) {
            ListHandler l{BasicHandler::new_in(ContainerID::new_root(name, ContainerType::List), doc)};
            for (KivoValue& v : values) {
                EXPECT_TRUE(l.push(std::move(v)));
            }
        };
        EXPECT_TRUE(m.insert("x", KivoValue(1)));
        auto c = m.insert_container("c", Handler::new_detached(ContainerType::Map));
        EXPECT_TRUE(c);
        EXPECT_TRUE(c->as_map()->insert("x", KivoValue(2)));
        list("list", {KivoValue(1), KivoValue(2), KivoValue(3)});
        list("objs", {KivoValue::map({{"a", 1}}), KivoValue::map({{"b", 2}})});
        MapHandler cfg{BasicHandler::new_in(ContainerID::new_root("cfg", ContainerType::Map), doc)};
        EXPECT_TRUE(cfg.insert("limit", KivoValue(2)));
        list("names", {KivoValue("abcd"), KivoValue("\xC3\xA9\xC3\xA9"), KivoValue("ab")});
        list("nest", {KivoValue::map({{"limit", 5}, {"items", KivoValue::list({5, 6})}}),
                      KivoValue::map({{"limit", 1}, {"items", KivoValue::list({5})}})});
        TextHandler t = TextHandler::in_doc(doc, ContainerID::new_root("t", ContainerType::Text));
        EXPECT_TRUE(t.insert_unicode(0, "hi"));
        doc.commit();
    }

    // The selected nodes' deep values, or the error's text.
    [[nodiscard]] std::string query(std::string_view path) const {
        auto r = doc.jsonpath(path);
        if (!r) {
            return r.error().to_string();
        }
        KivoListValue::Vec values;
        for (const ValueOrHandler& v : *r) {
            values.push_back(v.get_deep_value());
        }
        std::ostringstream os;
        os << KivoValue(KivoListValue(std::move(values)));
        return os.str();
    }
    [[nodiscard]] std::string expect(std::vector<KivoValue> values) const {
        std::ostringstream os;
        os << KivoValue(KivoListValue(std::move(values)));
        return os.str();
    }
};

TEST(JsonPathEvaluation, SelectsFromADocument) {
    JsonPathDoc d;
    using V = KivoValue;
    const V obj_a = V::map({{"a", 1}});
    struct Row {
        const char* query;
        std::vector<V> values;
    };
    const std::vector<Row> rows = {
        {"$.missing", {}},
        {"$.list[0]", {1}},
        {"$.list[-1]", {3}},
        {"$.list[5]", {}},
        {"$.list[-4]", {}},
        {"$[0]", {}},
        {"$.list[1:]", {2, 3}},
        {"$.list[::-1]", {3, 2, 1}},
        {"$.list[::2]", {1, 3}},
        {"$.list[::0]", {}},
        {"$.list[5:0:-1]", {3, 2}},
        {"$.list[-10::-1]", {1}},
        {"$.list[-2:]", {2, 3}},
        {"$.list[0,0]", {1, 1}},
        {"$.m['x','c'].x", {2}},
        {"$.m.*", {V::map({{"x", 2}}), 1}},
        {"$..x", {1, 2}},
        {"$.m..x", {1, 2}},
        {"$.list[?@ > 1]", {2, 3}},
        {"$.list[?@ == 2.0]", {2}},
        {"$.list[?@ == '2']", {}},
        {"$.objs[?@.a != 1]", {}},
        {"$.objs[?@.a]", {obj_a}},
        {"$.objs[?!@.a]", {V::map({{"b", 2}})}},
        {"$.objs[?value(@.a) == 1]", {obj_a}},
        {"$.list[?@ in [1, 'x']]", {1}},
        {"$.names[?@ contains 'b']", {"abcd", "ab"}},
        {"$.names[?@ < 'abc']", {"ab"}},
        {"$.objs[?count(@.*) == 1]", {obj_a, V::map({{"b", 2}})}},
        {"$.names[?length(@) > 3]", {"abcd", "\xC3\xA9\xC3\xA9"}},
        {"$.list[?length(@) == 0]", {1, 2, 3}},
        {"$.list[?@ == $.cfg.limit]", {2}},
        {"$.list[?$.cfg.limit == 2]", {1, 2, 3}},
        {"$.nest[?@.items[?@ == $.limit]]", {V::map({{"limit", 5}, {"items", V::list({5, 6})}})}},
        {"$.list[?@ > 1 && @ < 3 || @ == 1]", {1, 2}},
        {"$.list[?(@ == 1 || @ == 3) && !(@ == 3)]", {1}},
        {"$.list[?@ == [1]]", {}},
        {"$.t[*]", {}},
        {"$.t[?@]", {}},
        {"$.cfg.limit[?@]", {}},
        {"$.list[?true == true]", {}},
        {"$.list[?@ >= 2 && @ <= 2]", {2}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(d.query(row.query), d.expect(row.values)) << row.query;
    }
    // "$" is the whole document as one plain value; $.m is the map itself.
    auto whole = d.doc.jsonpath("$");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 1u);
    EXPECT_EQ(*whole->front().as_value(), d.doc.get_deep_value());
    auto m = d.doc.jsonpath("$.m");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 1u);
    ASSERT_TRUE(m->front().is_handler());
    EXPECT_EQ(m->front().as_handler()->id(), d.m.id());
}

TEST(JsonPathEvaluation, FailsOnlyForQueriesThatDoNotParseOrCallMatch) {
    JsonPathDoc d;
    EXPECT_EQ(d.query("$.list["), "Invalid JSONPath: " + JSONPathParser().parse("$.list[").error().message);
    EXPECT_EQ(d.query("$[9007199254740992]"), "Invalid JSONPath: index out of range `9007199254740992`");
    EXPECT_EQ(d.query("$.names[?match(@, 'a.*')]"),
              "JSONPath evaluation error: function match() cannot be evaluated");
    EXPECT_EQ(d.query("$.names[?search(@, 'a')]"),
              "JSONPath evaluation error: function search() cannot be evaluated");
    // Nothing to filter: the call is never reached.
    EXPECT_EQ(d.query("$.missing[?match(@, 'a')]"), d.expect({}));
}

TEST(JsonPathEvaluation, PlainValuesAnswerTheWalkToo) {
    const KivoValue v = KivoValue::map({{"a", KivoValue::list({1, KivoValue::map({{"b", "x"}})})}});
    auto r = evaluate_jsonpath(KivoValuePath(v), "$..b");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(*r->front().as_value(), KivoValue("x"));
    auto rel = evaluate_jsonpath(KivoValuePath(v), "$.a[?@.b == 'x']");
    ASSERT_TRUE(rel);
    EXPECT_EQ(rel->size(), 1u);
}

// Outside query text must never hang the parser, blow its stack or make
// it (or the walk) do exponential work: every query here answers at once.
TEST(JsonPathBounds, AdversarialQueriesAnswerPromptly) {
    auto repeat = [](std::string_view s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            out += s;
        }
        return out;
    };
    constexpr auto ok = std::nullopt;
    constexpr auto syntax = JSONPathErrorType::SyntaxError;
    constexpr auto type = JSONPathErrorType::TypeError;
    struct Row {
        std::string query;
        std::optional<JSONPathErrorType> error;
    };
    const std::vector<Row> rows = {
        {"$[?" + repeat("(", 63) + "@.a" + repeat(")", 63) + "]", ok},
        {"$[?" + repeat("(", 64) + "@.a" + repeat(")", 64) + "]", syntax},
        {"$[?" + repeat("(", 100000) + "@.a" + repeat(")", 100000) + "]", syntax},
        {"$[?" + repeat("length(", 63) + "@" + repeat(")", 63) + " > 0]", ok},
        {"$[?" + repeat("length(", 63) + "@" + repeat(")", 63) + "]", type},
        {"$[?" + repeat("length(", 63) + "@" + repeat(")", 62) + " > 0]", syntax},
        {"$[?" + repeat("length(", 40) + "@" + repeat(")", 40) + " == " + repeat("length(", 20) + "@" +
             repeat(")", 19) + "]",
         syntax},
        {"$[?" + repeat("count(@[?", 31) + "@" + repeat(")>0]", 31) + "]", syntax},
        {"$[?" + repeat("value(", 62) + "@" + repeat(")", 62) + " == 1]", type},
        {"$[?@ in " + repeat("[", 63) + repeat("]", 63) + "]", ok},
        {"$[?@ in " + repeat("[", 65) + repeat("]", 65) + "]", syntax},
        {"$" + repeat("[?@", 63) + repeat("]", 63), ok},
        {"$" + repeat("[?@", 65) + repeat("]", 65), syntax},
        {"$" + repeat("[?$", 30) + repeat("]", 30), ok},
        {"$" + repeat(".a", 1024), ok},
        {"$" + repeat(".a", 1025), syntax},
        {"$" + repeat(".a", 100000), syntax},
        // The filter's segment, its one "||" operand, 1021 "&&" operands and
        // each operand's own segment: 1024 in all.
        {"$[?@.a" + repeat(" && @.a", 1020) + "]", ok},
        {"$[?@.a" + repeat(" && @.a", 1021) + "]", syntax},
        {"$" + repeat("[?@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@&&@", 60) +
             repeat("]", 60),
         syntax},
        {"$[?@.a" + repeat(" && @.a", 50000) + "]", syntax},
        {"$[?@.a" + repeat(" || @.a == 1 && @.b", 3000) + "]", syntax},
        {"$" + repeat("..*", 200), ok},
        {"$['" + repeat("\\u0041", 10000) + "']", ok},
        {"$[?" + repeat("length(" + repeat("length(", 59) + "@" + repeat(")", 60) + " > 0 && ", 100) + "@]",
         ok},
        {"$[?" + repeat("count(" + repeat("length(", 59) + "@" + repeat(")", 60) + " > 0 && ", 100) + "@]",
         type},
        {"$['" + std::string(kMaxQueryBytes - 5, 'a') + "']", ok},
        {"$['" + std::string(kMaxQueryBytes - 4, 'a') + "']", syntax},
        {"$[?" + repeat("!", 100000) + "@]", syntax},
        {"$[?@.a == " + repeat("9", 60000) + "]", ok},
    };
    JsonPathDoc d;
    for (const Row& row : rows) {
        const auto start = std::chrono::steady_clock::now();
        auto q = JSONPathParser().parse(row.query);
        EXPECT_EQ(q.has_value(), !row.error) << row.query.substr(0, 80);
        if (!q) {
            EXPECT_EQ(q.error().error_type, row.error) << row.query.substr(0, 80);
        } else {
            EXPECT_TRUE(d.doc.jsonpath(row.query)) << row.query.substr(0, 80);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-40.40s %8.1f ms\n", row.query.c_str(), ms);
    }
}

TEST(JsonPathBounds, TheDescendantWalkStopsAtItsDepthBound) {
    KivoValue deep = KivoValue::map({{"x", 0}});
    for (std::size_t i = 0; i < kMaxDescendantDepth + 20; ++i) {
        deep = KivoValue::map({{"x", static_cast<std::int64_t>(i + 1)}, {"d", deep}});
    }
    auto r = evaluate_jsonpath(KivoValuePath(deep), "$..x");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), kMaxDescendantDepth + 1);
}

} // namespace
} // namespace kivo::jsonpath
