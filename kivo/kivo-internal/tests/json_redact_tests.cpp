#include "kivo-internal/json_schema/json_redact.h"
#include "kivo-internal/json_schema/json_writer.h"

#include <gtest/gtest.h>

namespace kivo::json {
namespace {

JsonChange change_of(ID id, std::vector<JsonOp> ops) {
    JsonChange c;
    c.id = id;
    c.ops = std::move(ops);
    return c;
}

JsonSchema schema_of(std::vector<JsonChange> changes,
                     std::optional<std::vector<PeerID>> peers = std::nullopt) {
    JsonSchema s;
    s.schema_version = 1;
    s.peers = std::move(peers);
    s.changes = std::move(changes);
    return s;
}

const ContainerID kText = ContainerID::new_root("t", ContainerType::Text);
const ContainerID kList = ContainerID::new_root("l", ContainerType::List);
const ContainerID kMap = ContainerID::new_root("m", ContainerType::Map);
const ContainerID kCounter = ContainerID::new_root("c", ContainerType::Counter);
const ContainerID kTree = ContainerID::new_root("tr", ContainerType::Tree);
const ContainerID kUnknown = ContainerID::new_root("u", ContainerType::Unknown(9));

VersionRange range_of(PeerID peer, Counter start, Counter end) {
    VersionRange r;
    r.insert(peer, start, end);
    return r;
}

TEST(JsonRedact, TextCharactersInsideTheRangeBecomeReplacementCharacters) {
    JsonSchema s =
        schema_of({change_of(ID(1, 0), {JsonOp{kText, TextOp{TextOp::Insert{0, "abcdéfghij"}}, 0}})});
    ASSERT_TRUE(redact(s, range_of(1, 3, 5)).has_value());
    EXPECT_EQ(std::get<TextOp::Insert>(std::get<TextOp>(s.changes[0].ops[0].content).op).text,
              "abc\xEF\xBF\xBD\xEF\xBF\xBD"
              "fghij");
}

TEST(JsonRedact, ValuesBecomeNullExceptContainerReferencesAndBoundsAreHalfOpen) {
    const ContainerID child = ContainerID::new_normal(ID(1, 0), ContainerType::Map);
    std::vector<KivoValue> values = {KivoValue(1.0), KivoValue(2.0), KivoValue(child), KivoValue("x"),
                                     KivoValue(true)};
    JsonSchema s = schema_of({change_of(
        ID(1, 10),
        {JsonOp{kList, ListOp{ListOp::Insert{0, values}}, 10},
         JsonOp{kMap, MapOp{MapOp::Insert{"k", KivoValue(5.0)}}, 15},
         JsonOp{kMap, MapOp{MapOp::Delete{"k"}}, 16},
         JsonOp{kCounter,
                FutureOpWrapper{FutureOp{FutureOp::Kind::Counter, OwnedValue(encoding::F64Value{2.5})}, 7},
                17},
         JsonOp{kText, TextOp{TextOp::Mark{0, 2, "bold", KivoValue(true), 4}}, 18},
         JsonOp{kTree, TreeOp{TreeOp::Delete{TreeID(1, 3)}}, 19},
         JsonOp{kMap, MapOp{MapOp::Insert{"after", KivoValue(1.0)}}, 20}})});
    const JsonSchema before = s;
    ASSERT_TRUE(redact(s, range_of(1, 12, 20)).has_value());
    const auto& ins = std::get<ListOp::Insert>(std::get<ListOp>(s.changes[0].ops[0].content).op).value;
    EXPECT_EQ(ins, (std::vector<KivoValue>{KivoValue(1.0), KivoValue(2.0), KivoValue(child), KivoValue(),
                                           KivoValue()}));
    EXPECT_EQ(std::get<MapOp::Insert>(std::get<MapOp>(s.changes[0].ops[1].content).op).value, KivoValue());
    EXPECT_EQ(s.changes[0].ops[2], before.changes[0].ops[2]);
    const auto& counter = std::get<FutureOpWrapper>(s.changes[0].ops[3].content);
    EXPECT_EQ(counter.value.value, OwnedValue(encoding::I64Value{0}));
    EXPECT_EQ(counter.prop, 7);
    const auto& mark = std::get<TextOp::Mark>(std::get<TextOp>(s.changes[0].ops[4].content).op);
    EXPECT_EQ(mark.style_value, KivoValue());
    EXPECT_EQ(mark.style_key, "bold");
    EXPECT_EQ(mark.info, 4);
    EXPECT_EQ(s.changes[0].ops[5], before.changes[0].ops[5]);
    // The op at the range's end is not touched.
    EXPECT_EQ(s.changes[0].ops[6], before.changes[0].ops[6]);
}

TEST(JsonRedact, ChangesAreLookedUpByTheirRealPeer) {
    auto doc = [] {
        return schema_of({change_of(ID(0, 0), {JsonOp{kMap, MapOp{MapOp::Insert{"k", KivoValue(1.0)}}, 0}}),
                          change_of(ID(1, 0), {JsonOp{kMap, MapOp{MapOp::Insert{"k", KivoValue(2.0)}}, 0}})},
                         std::vector<PeerID>{7, 8});
    };
    JsonSchema s = doc();
    ASSERT_TRUE(redact(s, range_of(7, 0, 100)).has_value());
    EXPECT_EQ(std::get<MapOp::Insert>(std::get<MapOp>(s.changes[0].ops[0].content).op).value, KivoValue());
    EXPECT_EQ(s.changes[1], doc().changes[1]);
    // Nothing to do: an empty range, or no changes.
    JsonSchema same = doc();
    ASSERT_TRUE(redact(same, VersionRange()).has_value());
    EXPECT_EQ(same, doc());
    JsonSchema empty = schema_of({});
    EXPECT_TRUE(redact(empty, range_of(7, 0, 1)).has_value());
}

TEST(JsonRedact, UnknownOpsInsideTheRangeFailAfterEverythingElseIsDone) {
    const JsonOp unknown{
        kUnknown, FutureOpWrapper{FutureOp{FutureOp::Kind::Unknown, OwnedValue(encoding::I64Value{3})}, 0},
        1};
    JsonSchema s = schema_of(
        {change_of(ID(1, 0), {JsonOp{kMap, MapOp{MapOp::Insert{"k", KivoValue(1.0)}}, 0}, unknown})});
    auto r = redact(s, range_of(1, 0, 2));
    ASSERT_FALSE(r.has_value());
    EXPECT_STREQ(r.error().to_string(), "unknown operation type");
    EXPECT_EQ(std::get<MapOp::Insert>(std::get<MapOp>(s.changes[0].ops[0].content).op).value, KivoValue());
    // Outside the range the same op is fine.
    JsonSchema outside = schema_of({change_of(ID(1, 0), {unknown})});
    EXPECT_TRUE(redact(outside, range_of(1, 5, 9)).has_value());
    // The text road reports it as an Unknown error and bad text as
    // InvalidJsonSchema.
    auto text = redact_json_updates(to_json_text(s), range_of(1, 0, 2));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().to_string(), "Unknown Error (unknown operation type)");
    auto bad = redact_json_updates("{", range_of(1, 0, 2));
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().is<KivoError::InvalidJsonSchema>());
}

TEST(JsonRedact, ChangesThatCannotBeMeasuredAreLeftAlone) {
    JsonSchema s =
        schema_of({change_of(ID(5, 0), {JsonOp{kMap, MapOp{MapOp::Insert{"k", KivoValue(1.0)}}, 0}}),
                   change_of(ID(0, 0), {})},
                  std::vector<PeerID>{1});
    const JsonSchema before = s;
    ASSERT_TRUE(redact(s, range_of(1, 0, 10)).has_value());
    EXPECT_EQ(s, before);
}

TEST(JsonRedact, TheTextRoadWritesTheRedactedDocument) {
    JsonSchema s =
        schema_of({change_of(ID(1, 0), {JsonOp{kMap, MapOp{MapOp::Insert{"k", KivoValue("secret")}}, 0}})});
    auto text = redact_json_updates(to_json_text(s), range_of(1, 0, 1));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("secret"), std::string::npos);
    auto back = JsonSchema::try_from(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::get<MapOp::Insert>(std::get<MapOp>(back->changes[0].ops[0].content).op).value,
              KivoValue());
}

} // namespace
} // namespace kivo::json
