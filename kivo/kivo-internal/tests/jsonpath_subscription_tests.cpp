#include "kivo-internal/event/jsonpath_subscription.h"
#include "kivo-internal/jsonpath/parser.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using jsonpath::JSONPathParser;
using Sel = jsonpath::ast::Selector;

std::vector<JsonPathStep> steps_of(std::string_view query) {
    auto q = JSONPathParser().parse(query);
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
    auto sel = [](Sel s) { return StepSelector::from(s).v.index(); };
    EXPECT_EQ(sel(Sel{Sel::Name{"k"}}), 0u);
    EXPECT_EQ(sel(Sel{Sel::Index{3}}), 1u);
    EXPECT_EQ(sel(Sel{Sel::Index{-1}}), 2u);
    EXPECT_EQ(sel(Sel{Sel::Slice{}}), 2u);
    EXPECT_EQ(sel(Sel{Sel::Wildcard{}}), 2u);
    EXPECT_EQ(sel(Sel{Sel::Filter{}}), 2u);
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
