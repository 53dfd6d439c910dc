#include "kivo-internal/event/jsonpath_subscription.h"
#include "kivo-internal/jsonpath/jsonpath_query.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using jsonpath::JSONPathParser;

std::vector<JsonPathStep> steps_of(std::string_view query) {
    auto q = JSONPathParser::new_().parse(query);
    EXPECT_TRUE(q.has_value()) << query;
    return q ? JsonPathStep::from_query(*q) : std::vector<JsonPathStep>{};
}

PathElem key(std::string k) {
    return PathElem{PathElem::Key{std::move(k)}};
}
PathElem at(std::size_t i) {
    return PathElem{PathElem::Index{i}};
}
PathElem any_index() {
    return PathElem{PathElem::Index{std::nullopt}};
}
PathElem node() {
    return PathElem{PathElem::Node{}};
}

TEST(JsonPathQuery, ReadsTheSegmentsAndSelectorsTheSubscriptionsUse) {
    auto q = JSONPathParser::new_().parse(R"($.a..b[0, -1, 'x', "y\u00e9", *, 1:2:3, ?@.k == 'a]' ][*].*)");
    ASSERT_TRUE(q.has_value()) << q.error().to_string();
    ASSERT_EQ(q->segments.size(), 5u);
    EXPECT_FALSE(q->segments[0].descendant);
    EXPECT_EQ(q->segments[0].selectors[0], jsonpath::Selector(jsonpath::NameSelector{"a"}));
    EXPECT_TRUE(q->segments[1].descendant);
    EXPECT_EQ(q->segments[1].selectors[0], jsonpath::Selector(jsonpath::NameSelector{"b"}));
    const auto& sels = q->segments[2].selectors;
    ASSERT_EQ(sels.size(), 7u);
    EXPECT_EQ(sels[0], jsonpath::Selector(jsonpath::IndexSelector{0}));
    EXPECT_EQ(sels[1], jsonpath::Selector(jsonpath::IndexSelector{-1}));
    EXPECT_EQ(sels[2], jsonpath::Selector(jsonpath::NameSelector{"x"}));
    EXPECT_EQ(sels[3], jsonpath::Selector(jsonpath::NameSelector{"y\xC3\xA9"}));
    EXPECT_EQ(sels[4], jsonpath::Selector(jsonpath::WildcardSelector{}));
    EXPECT_EQ(sels[5], jsonpath::Selector(jsonpath::SliceSelector{1, 2, 3}));
    EXPECT_EQ(sels[6], jsonpath::Selector(jsonpath::FilterSelector{"@.k == 'a]'"}));
    EXPECT_EQ(q->segments[4].selectors[0], jsonpath::Selector(jsonpath::WildcardSelector{}));
    EXPECT_TRUE(JSONPathParser::new_().parse("$")->segments.empty());
}

TEST(JsonPathQuery, RefusesBrokenQueriesWithAMessage) {
    for (const char* bad : {"", "a", "$.", "$[", "$[0", "$['a'", "$[01]", "$[-0]", "$[9007199254740992]",
                            "$[?]", "$[?(@.a]", "$..", "$.1a", "$['\\q']", "$[0]x"}) {
        auto q = JSONPathParser::new_().parse(bad);
        ASSERT_FALSE(q.has_value()) << bad;
        EXPECT_FALSE(q.error().to_string().empty()) << bad;
    }
    EXPECT_TRUE(JSONPathParser::new_().parse("$[9007199254740991]").has_value());
    EXPECT_TRUE(JSONPathParser::new_().parse("$[-9007199254740991]").has_value());
    // Deep filter text costs no stack.
    const std::string deep = "$[?" + std::string(100000, '(') + "1" + std::string(100000, ')') + "]";
    EXPECT_TRUE(JSONPathParser::new_().parse(deep).has_value());
}

TEST(JsonPathStep, RunGivesTheStatesReachedAlongAPath) {
    struct Row {
        const char* query;
        std::vector<PathElem> path;
        std::vector<std::size_t> states;
    };
    const std::vector<Row> rows = {
        {"$.a.b", {}, {0}},
        {"$.a.b", {key("a")}, {1}},
        {"$.a.b", {key("a"), key("b")}, {2}},
        {"$.a.b", {key("a"), key("b"), at(3)}, {2}}, // below a selected node
        {"$.a.b", {key("a"), key("x")}, {}},
        {"$.a.b", {key("z")}, {}},
        {"$.list[2]", {key("list"), at(2)}, {2}},
        {"$.list[2]", {key("list"), at(3)}, {}},
        {"$.list[2]", {key("list"), any_index()}, {2}},
        {"$.list[-1]", {key("list"), at(7)}, {2}},
        {"$.list[2]", {key("list"), key("2")}, {}},
        {"$.t[0]", {key("t"), node()}, {}},
        {"$.t.*", {key("t"), node()}, {2}},
        {"$..name", {key("a"), at(1), key("name")}, {0, 1}},
        {"$..name", {key("a"), at(1)}, {0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(JsonPathStep::run(steps_of(row.query), row.path), row.states) << row.query;
    }
}

TEST(JsonPathStep, SelectorsConvertAsTheMatchNeeds) {
    auto sel = [](jsonpath::Selector s) { return StepSelector::from(s).v.index(); };
    EXPECT_EQ(sel(jsonpath::NameSelector{"k"}), 0u);
    EXPECT_EQ(sel(jsonpath::IndexSelector{3}), 1u);
    EXPECT_EQ(sel(jsonpath::IndexSelector{-1}), 2u);
    EXPECT_EQ(sel(jsonpath::SliceSelector{}), 2u);
    EXPECT_EQ(sel(jsonpath::WildcardSelector{}), 2u);
    EXPECT_EQ(sel(jsonpath::FilterSelector{"1"}), 2u);
    EXPECT_EQ(
        std::get<PathElem::Key>(PathElem::from(event::Index(event::Index::Key{InternalString("k")})).v).key,
        "k");
    EXPECT_EQ(std::get<PathElem::Index>(PathElem::from(event::Index(event::Index::Seq{4})).v).index,
              std::optional<std::size_t>(4));
    EXPECT_TRUE(std::holds_alternative<PathElem::Node>(
        PathElem::from(event::Index(event::Index::Node{TreeID(1, 2)})).v));
}

} // namespace
} // namespace kivo
