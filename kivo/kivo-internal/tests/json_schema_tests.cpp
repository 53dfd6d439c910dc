#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/json_schema/json_writer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace kivo::json {

using RK = ReadError::Kind;

namespace {

const std::string kKite = "\xF0\x9F\xAA\x81:";

std::string change_with_ops(const std::string& ops) {
    return R"({"id":"0@1","timestamp":0,"deps":[],"lamport":0,"msg":null,"ops":[)" + ops + "]}";
}

std::string doc_with_changes(const std::string& changes) {
    return R"({"schema_version":1,"start_version":{},"peers":null,"changes":[)" + changes + "]}";
}

std::string doc_with_ops(const std::string& ops) {
    return doc_with_changes(change_with_ops(ops));
}

std::string op_text(const std::string& container, const std::string& content, int counter = 0) {
    return R"({"container":")" + container + R"(","content":)" + content + R"(,"counter":)" +
           std::to_string(counter) + "}";
}

// Reads a document holding the single op and gives that op.
ReadResult<JsonOp> read_op(const std::string& container, const std::string& content) {
    auto doc = JsonSchema::try_from(doc_with_ops(op_text(container, content)));
    if (!doc) {
        return std::unexpected(doc.error());
    }
    return doc->changes.at(0).ops.at(0);
}

std::string nested_arrays(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// A document that touches every record kind, used as the seed of the fuzz.
const std::string kRichDocument = R"doc({
  "schema_version": 1,
  "start_version": {"7": 3, "12": 0},
  "peers": ["7", "12"],
  "changes": [
    {"id": "0@0", "timestamp": 1700000000, "deps": ["2@0", "0@1"], "lamport": 5, "msg": "edit",
     "ops": [
       {"container": "cid:root-m:Map", "content": {"type": "insert", "key": "k", "value": {"a": [1, 2.5, "x", null, true]}}, "counter": 0},
       {"container": "cid:root-l:List", "content": {"type": "insert", "pos": 0, "value": [1, "two", "\u00e9"]}, "counter": 1},
       {"container": "cid:root-l:List", "content": {"type": "delete", "pos": 1, "len": -2, "start_id": "1@0"}, "counter": 4},
       {"container": "cid:root-t:Text", "content": {"type": "insert", "pos": 0, "text": "h\ud83d\ude00i"}, "counter": 6},
       {"container": "cid:root-t:Text", "content": {"type": "mark", "start": 0, "end": 2, "style_key": "bold", "style_value": true, "info": 4}, "counter": 9},
       {"container": "cid:root-t:Text", "content": {"type": "mark_end"}, "counter": 10},
       {"container": "cid:root-ml:MovableList", "content": {"type": "move", "from": 0, "to": 2, "elem_id": "L3@1"}, "counter": 11},
       {"container": "cid:root-ml:MovableList", "content": {"type": "set", "elem_id": "L3@1", "value": ")doc" +
                                  kKite + R"doc(cid:1@1:Map"}, "counter": 12},
       {"container": "cid:2@0:Tree", "content": {"type": "create", "target": "13@0", "parent": null, "fractional_index": "80"}, "counter": 13},
       {"container": "cid:2@0:Tree", "content": {"type": "move", "target": "13@0", "parent": "3@1"}, "counter": 14},
       {"container": "cid:2@0:Tree", "content": {"type": "delete", "target": "13@0"}, "counter": 15},
       {"container": "cid:root-c:Counter", "content": {"type": "counter", "value_type": "f64", "value": 2.5, "prop": 0}, "counter": 16},
       {"container": "cid:root-u:Unknown(9)", "content": {"type": "unknown", "value_type": "mark_start", "value": {"len": 2, "key": "b", "value": 1, "info": 0}, "prop": 3}, "counter": 17}
     ]},
    ["1@1", -5, [], 6, null, []]
  ]
}
)doc";

} // namespace

TEST(JsonSchemaRead, OnlyWhitespaceMayFollowTheDocument) {
    const std::string doc = doc_with_changes("");
    ASSERT_TRUE(JsonSchema::try_from(doc).has_value());
    EXPECT_TRUE(JsonSchema::try_from(doc + "\n").has_value());
    EXPECT_TRUE(JsonSchema::try_from(doc + " \t\r\n").has_value());
    for (const std::string tail : {"x", " {}", "\n]", ",", "\v"}) {
        auto r = JsonSchema::try_from(doc + tail);
        ASSERT_FALSE(r.has_value()) << tail;
        EXPECT_EQ(r.error().kind, RK::TrailingCharacters) << tail;
    }
    auto r = JsonSchema::try_from(doc + "\n  x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "trailing characters at line 2 column 3");
}

TEST(JsonSchemaRead, EveryTextFormReadsTheSame) {
    const std::string text = kRichDocument;
    auto from_view = JsonSchema::try_from(std::string_view(text));
    ASSERT_TRUE(from_view.has_value()) << from_view.error().message;
    auto from_ref = JsonSchema::try_from(text);
    std::string owned = text;
    auto from_owned = JsonSchema::try_from(std::move(owned));
    ASSERT_TRUE(from_ref.has_value());
    ASSERT_TRUE(from_owned.has_value());
    EXPECT_EQ(*from_view, *from_ref);
    EXPECT_EQ(*from_view, *from_owned);
    EXPECT_TRUE(owned.empty()); // NOLINT: the owned form consumed it
}

TEST(JsonSchemaRead, RichDocumentFields) {
    auto doc = JsonSchema::try_from(kRichDocument);
    ASSERT_TRUE(doc.has_value()) << doc.error().message;
    EXPECT_EQ(doc->schema_version, 1);
    EXPECT_EQ(doc->start_version, Frontiers(std::vector<ID>{ID(7, 3), ID(12, 0)}));
    EXPECT_EQ(doc->peers, (std::vector<PeerID>{7, 12}));
    ASSERT_EQ(doc->changes.size(), 2u);
    const JsonChange& c = doc->changes[0];
    EXPECT_EQ(c.id, ID(0, 0));
    EXPECT_EQ(c.timestamp, 1700000000);
    EXPECT_EQ(c.deps, (std::vector<ID>{ID(0, 2), ID(1, 0)}));
    EXPECT_EQ(c.lamport, 5u);
    EXPECT_EQ(c.msg, "edit");
    ASSERT_EQ(c.ops.size(), 13u);
    // The last op starts at 17 and covers one atom.
    EXPECT_EQ(c.op_len(), 18u);
    // Array form of a change.
    const JsonChange& d = doc->changes[1];
    EXPECT_EQ(d.id, ID(1, 1));
    EXPECT_EQ(d.timestamp, -5);
    EXPECT_EQ(d.lamport, 6u);
    EXPECT_EQ(d.msg, std::nullopt);
    EXPECT_TRUE(d.ops.empty());
    EXPECT_EQ(d.op_len(), 0u);
}

TEST(JsonSchemaRead, EnvelopeForms) {
    struct Row {
        const char* name;
        std::string text;
        JsonSchema expected;
    };
    JsonChange plain{ID(1, 0), 0, {}, 0, std::nullopt, {}};
    JsonChange with_empty_msg = plain;
    with_empty_msg.msg = "";
    const Row rows[] = {
        {"empty", doc_with_changes(""), JsonSchema{1, Frontiers(), std::nullopt, {}}},
        {"keys in any order with unknown keys",
         R"({"changes":[],"extra":{"a":[[1],{"b":[]}]},"peers":[],"start_version":{"+3":-1},"schema_version":255})",
         JsonSchema{255, Frontiers(ID(3, -1)), std::vector<PeerID>{}, {}}},
        {"array form", R"([0,{"18446744073709551615":2147483647},["0","+5"],[]])",
         JsonSchema{0, Frontiers(ID(UINT64_MAX, INT32_MAX)), std::vector<PeerID>{0, 5}, {}}},
        {"repeated start version peer keeps the larger counter",
         R"({"schema_version":1,"start_version":{"7":5,"7":3},"peers":null,"changes":[]})",
         JsonSchema{1, Frontiers(ID(7, 5)), std::nullopt, {}}},
        {"repeated start version peer, other order",
         R"({"schema_version":1,"start_version":{"7":3,"7":5},"peers":null,"changes":[]})",
         JsonSchema{1, Frontiers(ID(7, 5)), std::nullopt, {}}},
        {"change without msg",
         doc_with_changes(R"({"ops":[],"lamport":0,"deps":[],"timestamp":0,"id":"0@1"})"),
         JsonSchema{1, Frontiers(), std::nullopt, {plain}}},
        {"change with null msg",
         doc_with_changes(R"({"id":"0@1","timestamp":0,"deps":[],"lamport":0,"msg":null,"ops":[]})"),
         JsonSchema{1, Frontiers(), std::nullopt, {plain}}},
        {"change with empty msg",
         doc_with_changes(R"({"id":"0@1","timestamp":0,"deps":[],"lamport":0,"msg":"","ops":[]})"),
         JsonSchema{1, Frontiers(), std::nullopt, {with_empty_msg}}},
        {"escaped key", doc_with_changes(R"({"id":"0@1","timestamp":0,"deps":[],"l\u0061mport":0,"ops":[]})"),
         JsonSchema{1, Frontiers(), std::nullopt, {plain}}},
        {"change array form", doc_with_changes(R"(["0@1",0,[],0,null,[]])"),
         JsonSchema{1, Frontiers(), std::nullopt, {plain}}},
    };
    for (const Row& row : rows) {
        auto r = JsonSchema::try_from(row.text);
        ASSERT_TRUE(r.has_value()) << row.name << ": " << r.error().message;
        EXPECT_EQ(*r, row.expected) << row.name;
    }
}

TEST(JsonSchemaRead, EnvelopeLimits) {
    auto change = [](const std::string& id, const std::string& ts, const std::string& lamport) {
        return doc_with_changes(R"({"id":")" + id + R"(","timestamp":)" + ts + R"(,"deps":[],"lamport":)" +
                                lamport + R"(,"ops":[]})");
    };
    auto ok = JsonSchema::try_from(
        change("-2147483648@18446744073709551615", "-9223372036854775808", "4294967295"));
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(ok->changes[0].id, ID(UINT64_MAX, INT32_MIN));
    EXPECT_EQ(ok->changes[0].timestamp, INT64_MIN);
    EXPECT_EQ(ok->changes[0].lamport, UINT32_MAX);
    EXPECT_TRUE(JsonSchema::try_from(change("0@1", "-1", "0")).has_value());
    EXPECT_TRUE(JsonSchema::try_from(change("0@1", "9223372036854775807", "0")).has_value());
}

TEST(JsonSchemaRead, BadInputsFail) {
    struct Row {
        const char* name;
        std::string text;
        RK kind;
    };
    auto change_field = [](const std::string& field, const std::string& value) {
        std::string base = R"({"id":"0@1","timestamp":0,"deps":[],"lamport":0,"msg":null,"ops":[]})";
        std::string key = "\"" + field + "\":";
        auto at = base.find(key);
        auto end = base.find_first_of(",}", base.find(':', at) + 1);
        if (base[base.find(':', at) + 1] == '[') {
            end = base.find(']', at) + 1;
        }
        return doc_with_changes(base.substr(0, at + key.size()) + value + base.substr(end));
    };
    const Row rows[] = {
        // Syntax.
        {"empty text", "", RK::Syntax},
        {"whitespace only", " \n", RK::Syntax},
        {"truncated", doc_with_changes("").substr(0, 20), RK::Syntax},
        {"bad literal", R"({"schema_version":tru})", RK::Syntax},
        {"comment", "/*x*/" + doc_with_changes(""), RK::Syntax},
        {"unterminated string", R"({"schema_version)", RK::Syntax},
        {"invalid utf-8", "{\"schema_version\":1,\"\xff\":0}", RK::Syntax},
        {"lone surrogate", R"({"x":"\ud800","schema_version":1})", RK::Syntax},
        {"double beyond range", R"({"schema_version":1e400,"start_version":{},"peers":null,"changes":[]})",
         RK::Syntax},
        {"leading zero", R"({"schema_version":01,"start_version":{},"peers":null,"changes":[]})", RK::Syntax},
        // Records of the wrong kind.
        {"document is a string", R"("doc")", RK::InvalidType},
        {"document is a number", "1", RK::InvalidType},
        {"change is a number", doc_with_changes("1"), RK::InvalidType},
        {"op is an array", doc_with_ops(R"(["cid:root-m:Map",{"type":"delete","key":"k"},0])"),
         RK::InvalidType},
        // Missing and repeated fields.
        {"no peers key", R"({"schema_version":1,"start_version":{},"changes":[]})", RK::MissingField},
        {"no changes", R"({"schema_version":1,"start_version":{},"peers":null})", RK::MissingField},
        {"no id", doc_with_changes(R"({"timestamp":0,"deps":[],"lamport":0,"ops":[]})"), RK::MissingField},
        {"repeated schema_version",
         R"({"schema_version":1,"schema_version":1,"start_version":{},"peers":null,"changes":[]})",
         RK::DuplicateField},
        {"repeated msg",
         doc_with_changes(
             R"({"id":"0@1","msg":null,"msg":null,"timestamp":0,"deps":[],"lamport":0,"ops":[]})"),
         RK::DuplicateField},
        // Array forms.
        {"document array too short", R"([1,{},null])", RK::InvalidLength},
        {"document array too long", R"([1,{},null,[],0])", RK::InvalidLength},
        {"change array without ops", doc_with_changes(R"(["0@1",0,[],0,null])"), RK::InvalidLength},
        {"change array without msg", doc_with_changes(R"(["0@1",0,[],0,[]])"), RK::InvalidLength},
        // Integers.
        {"schema_version 256", R"({"schema_version":256,"start_version":{},"peers":null,"changes":[]})",
         RK::InvalidValue},
        {"schema_version -1", R"({"schema_version":-1,"start_version":{},"peers":null,"changes":[]})",
         RK::InvalidValue},
        {"schema_version 1.0", R"({"schema_version":1.0,"start_version":{},"peers":null,"changes":[]})",
         RK::InvalidType},
        {"schema_version huge",
         R"({"schema_version":123456789012345678901234567890,"start_version":{},"peers":null,"changes":[]})",
         RK::InvalidType},
        {"lamport 2^32", change_field("lamport", "4294967296"), RK::InvalidValue},
        {"lamport -1", change_field("lamport", "-1"), RK::InvalidValue},
        {"lamport 1e2", change_field("lamport", "1e2"), RK::InvalidType},
        {"timestamp 2^63", change_field("timestamp", "9223372036854775808"), RK::InvalidValue},
        {"timestamp -2^63-1", change_field("timestamp", "-9223372036854775809"), RK::InvalidType},
        {"timestamp as string", change_field("timestamp", "\"0\""), RK::InvalidType},
        {"start version counter 2^31",
         R"({"schema_version":1,"start_version":{"1":2147483648},"peers":null,"changes":[]})",
         RK::InvalidValue},
        // Identifier and peer texts.
        {"id without at sign", change_field("id", "\"5\""), RK::InvalidValue},
        {"id with two at signs", change_field("id", "\"1@2@3\""), RK::InvalidValue},
        {"id counter overflow", change_field("id", "\"2147483648@1\""), RK::InvalidValue},
        {"id peer negative", change_field("id", "\"1@-1\""), RK::InvalidValue},
        {"id as number", change_field("id", "1"), RK::InvalidType},
        {"dep not a string", change_field("deps", "[1]"), RK::InvalidType},
        {"dep bad text", change_field("deps", "[\"0@1\",\"x\"]"), RK::InvalidValue},
        {"deps as object", change_field("deps", "{}"), RK::InvalidType},
        {"start version key not a number",
         R"({"schema_version":1,"start_version":{"a":1},"peers":null,"changes":[]})", RK::InvalidValue},
        {"start version key overflow",
         R"({"schema_version":1,"start_version":{"18446744073709551616":1},"peers":null,"changes":[]})",
         RK::InvalidValue},
        {"start version as array", R"({"schema_version":1,"start_version":[],"peers":null,"changes":[]})",
         RK::InvalidType},
        {"peer as number", R"({"schema_version":1,"start_version":{},"peers":[1],"changes":[]})",
         RK::InvalidType},
        {"peer text with sign", R"({"schema_version":1,"start_version":{},"peers":["-1"],"changes":[]})",
         RK::InvalidValue},
        {"peer text empty", R"({"schema_version":1,"start_version":{},"peers":[""],"changes":[]})",
         RK::InvalidValue},
        {"msg as number", change_field("msg", "1"), RK::InvalidType},
        // Ops.
        {"op container not a string",
         doc_with_ops(R"({"container":7,"content":{"type":"delete","key":"k"},"counter":0})"),
         RK::InvalidType},
        {"op container text bad", doc_with_ops(op_text("cid:root-m:MAP", R"({"type":"delete","key":"k"})")),
         RK::InvalidValue},
        {"op without a counter",
         doc_with_ops(R"({"container":"cid:root-m:Map","content":{"type":"delete","key":"k"}})"),
         RK::MissingField},
        {"op members under other names",
         doc_with_ops(R"({"x":"cid:root-m:Map","y":{"type":"delete","key":"k"},"z":0})"), RK::MissingField},
        {"op with a member twice", doc_with_ops(R"({"container":"cid:root-m:Map","counter":0,"counter":0})"),
         RK::DuplicateField},
        {"op with four members",
         doc_with_ops(
             R"({"container":"cid:root-m:Map","content":{"type":"delete","key":"k"},"counter":0,"counter":0})"),
         RK::InvalidLength},
        {"garbage after an op",
         doc_with_ops(op_text("cid:root-m:Map", R"({"type":"delete","key":"k"})") + "x"), RK::Syntax},
        {"op counter float",
         doc_with_ops(
             R"({"container":"cid:root-m:Map","content":{"type":"delete","key":"k"},"counter":1.0})"),
         RK::InvalidType},
        {"op counter out of range",
         doc_with_ops(
             R"({"container":"cid:root-m:Map","content":{"type":"delete","key":"k"},"counter":2147483648})"),
         RK::InvalidValue},
    };
    for (const Row& row : rows) {
        auto r = JsonSchema::try_from(row.text);
        ASSERT_FALSE(r.has_value()) << row.name;
        EXPECT_EQ(r.error().kind, row.kind) << row.name << ": " << r.error().message;
        EXPECT_FALSE(r.error().message.empty()) << row.name;
        EXPECT_TRUE(to_kivo_error(r.error()).is<KivoError::InvalidJsonSchema>());
    }
}

// By name, whatever the order: the container may come after its content.
TEST(JsonSchemaRead, OpMembersAreReadByNameInAnyOrder) {
    for (const char* text :
         {R"({"container":"cid:root-m:Map","content":{"type":"delete","key":"k"},"counter":7})",
          R"({"counter":7,"content":{"type":"delete","key":"k"},"container":"cid:root-m:Map"})",
          R"({"content":{"type":"delete","key":"k"},"container":"cid:root-m:Map","counter":7})"}) {
        auto doc = JsonSchema::try_from(doc_with_ops(text));
        ASSERT_TRUE(doc.has_value()) << text << ": " << doc.error().message;
        const JsonOp& op = doc->changes[0].ops[0];
        EXPECT_EQ(op.container, ContainerID::new_root("m", ContainerType::Map)) << text;
        EXPECT_EQ(op.content, JsonOpContent(MapOp{MapOp::Delete{"k"}})) << text;
        EXPECT_EQ(op.counter, 7) << text;
    }
}

TEST(JsonSchemaRead, ContentKinds) {
    struct Row {
        const char* name;
        std::string container;
        std::string content;
        JsonOpContent expected;
        uint64_t atoms;
    };
    const Row rows[] = {
        {"map insert, tag last", "cid:root-m:Map", R"({"value":1,"key":"k","type":"insert"})",
         MapOp{MapOp::Insert{"k", KivoValue(1)}}, 1},
        {"map insert array form", "cid:root-m:Map", R"(["insert","k",1])",
         MapOp{MapOp::Insert{"k", KivoValue(1)}}, 1},
        {"map insert container value", "cid:root-m:Map",
         R"({"type":"insert","key":"c","value":")" + kKite + R"(cid:3@9:Text"})",
         MapOp{MapOp::Insert{"c", KivoValue(ContainerID::new_normal(ID(9, 3), ContainerType::Text))}}, 1},
        {"map delete with unknown member", "cid:root-m:Map",
         R"({"type":"delete","key":"k","note":[1,{"x":2}]})", MapOp{MapOp::Delete{"k"}}, 1},
        {"list insert", "cid:root-l:List", R"({"type":"insert","pos":4294967295,"value":[1,"a",null]})",
         ListOp{ListOp::Insert{UINT32_MAX, {KivoValue(1), KivoValue("a"), KivoValue()}}}, 3},
        {"list insert empty", "cid:root-l:List", R"({"type":"insert","pos":0,"value":[]})",
         ListOp{ListOp::Insert{0, {}}}, 0},
        {"list delete negative", "cid:root-l:List",
         R"({"type":"delete","pos":-1,"len":-3,"start_id":"-4@2"})",
         ListOp{ListOp::Delete{-1, -3, ID(2, -4)}}, 3},
        {"list delete smallest len", "cid:root-l:List",
         R"({"type":"delete","pos":0,"len":-2147483648,"start_id":"0@2"})",
         ListOp{ListOp::Delete{0, INT32_MIN, ID(2, 0)}}, 2147483648u},
        {"movable list insert", "cid:root-ml:MovableList", R"(["insert",1,[true]])",
         MovableListOp{MovableListOp::Insert{1, {KivoValue(true)}}}, 1},
        {"movable list move", "cid:root-ml:MovableList",
         R"({"type":"move","from":1,"to":0,"elem_id":"L7@3"})",
         MovableListOp{MovableListOp::Move{1, 0, IdLp(3, 7)}}, 1},
        {"movable list set", "cid:root-ml:MovableList", R"({"type":"set","elem_id":"L0@0","value":{"a":1}})",
         MovableListOp{MovableListOp::Set{IdLp(0, 0), KivoValue::map({{"a", KivoValue(1)}})}}, 1},
        {"text insert outside the BMP", "cid:root-t:text",
         R"({"type":"insert","pos":2,"text":"a\ud83d\ude00\u00e9"})",
         TextOp{TextOp::Insert{2, "a\xF0\x9F\x98\x80\xC3\xA9"}}, 3},
        {"text mark", "cid:root-t:Text",
         R"({"type":"mark","start":1,"end":3,"style_key":"link","style_value":"u","info":255})",
         TextOp{TextOp::Mark{1, 3, "link", KivoValue("u"), 255}}, 1},
        {"text mark_end with member", "cid:root-t:Text", R"({"type":"mark_end","pos":3})",
         TextOp{TextOp::MarkEnd{}}, 1},
        {"text mark_end array", "cid:root-t:Text", R"(["mark_end"])", TextOp{TextOp::MarkEnd{}}, 1},
        {"tree create under root", "cid:1@1:Tree",
         R"({"type":"create","target":"2@1","parent":null,"fractional_index":"80"})",
         TreeOp{TreeOp::Create{TreeID(1, 2), std::nullopt, FractionalIndex::from_bytes({0x80})}}, 1},
        {"tree create default index", "cid:1@1:Tree", R"({"type":"create","target":"2@1","parent":"0@1"})",
         TreeOp{TreeOp::Create{TreeID(1, 2), TreeID(1, 0), FractionalIndex()}}, 1},
        {"tree move array without index", "cid:1@1:Tree", R"(["move","2@1","0@1"])",
         TreeOp{TreeOp::Move{TreeID(1, 2), TreeID(1, 0), FractionalIndex()}}, 1},
        {"tree move plus digit index", "cid:1@1:Tree",
         R"({"type":"move","target":"2@1","parent":null,"fractional_index":"+8a"})",
         TreeOp{TreeOp::Move{TreeID(1, 2), std::nullopt, FractionalIndex::from_bytes({0x08})}}, 1},
        {"tree move single digit index", "cid:1@1:Tree",
         R"({"type":"move","target":"2@1","parent":null,"fractional_index":"8"})",
         TreeOp{TreeOp::Move{TreeID(1, 2), std::nullopt, FractionalIndex::from_bytes({})}}, 1},
        {"tree delete", "cid:1@1:Tree", R"({"type":"delete","target":"2@1"})",
         TreeOp{TreeOp::Delete{TreeID(1, 2)}}, 1},
        {"counter drops prop", "cid:root-c:Counter",
         R"({"type":"counter","value_type":"f64","value":2.5,"prop":9})",
         FutureOpWrapper{FutureOp{FutureOp::Kind::Counter, OwnedValue(encoding::F64Value{2.5})}, 0}, 1},
        {"counter i64", "cid:root-c:counter", R"({"value_type":"i64","value":7})",
         FutureOpWrapper{FutureOp{FutureOp::Kind::Counter, OwnedValue(encoding::I64Value{7})}, 0}, 1},
        {"unknown kind", "cid:root-u:Unknown(7)", R"({"prop":-2,"type":"unknown","value_type":"delete_seq"})",
         FutureOpWrapper{FutureOp{FutureOp::Kind::Unknown, OwnedValue(encoding::DeleteSeqValue{})}, -2}, 1},
        {"unknown kind, type by index", "cid:root-u:Unknown(7)",
         R"({"prop":0,"type":1,"value_type":"i64","value":1})",
         FutureOpWrapper{FutureOp{FutureOp::Kind::Unknown, OwnedValue(encoding::I64Value{1})}, 0}, 1},
        {"numbered known kind is a future content", "cid:root-m:Unknown(0)",
         R"({"prop":0,"type":"counter","value_type":"f64","value":1})",
         FutureOpWrapper{FutureOp{FutureOp::Kind::Counter, OwnedValue(encoding::F64Value{1.0})}, 0}, 1},
    };
    for (const Row& row : rows) {
        auto op = read_op(row.container, row.content);
        ASSERT_TRUE(op.has_value()) << row.name << ": " << op.error().message;
        EXPECT_EQ(op->content, row.expected) << row.name;
        EXPECT_EQ(op_len(op->content), row.atoms) << row.name;
    }
    auto numbered = read_op("cid:root-m:Unknown(0)", R"({"prop":0,"type":"counter","value_type":"null"})");
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(numbered->container.container_type(), ContainerType::Map);
}

TEST(JsonSchemaRead, BadContentsFail) {
    struct Row {
        const char* name;
        std::string container;
        std::string content;
    };
    const Row rows[] = {
        {"content a string", "cid:root-m:Map", R"("insert")"},
        {"content true", "cid:root-m:Map", "true"},
        {"no tag", "cid:root-m:Map", R"({"key":"k"})"},
        {"empty array", "cid:root-m:Map", "[]"},
        {"tag twice", "cid:root-m:Map", R"({"type":"delete","type":"delete","key":"k"})"},
        {"field twice", "cid:root-m:Map", R"({"type":"delete","key":"k","key":"k"})"},
        {"field with capital", "cid:root-m:Map", R"({"type":"delete","Key":"k"})"},
        {"tag a number", "cid:root-m:Map", R"({"type":0,"key":"k"})"},
        {"tag capitalised", "cid:root-l:List", R"({"type":"Insert","pos":0,"value":[]})"},
        {"array too short", "cid:root-m:Map", R"(["delete"])"},
        {"array too long", "cid:root-m:Map", R"(["delete","a","b"])"},
        {"map insert array without value", "cid:root-m:Map", R"(["insert","k"])"},
        {"list insert pos -1", "cid:root-l:List", R"({"type":"insert","pos":-1,"value":[]})"},
        {"list insert value not array", "cid:root-l:List", R"({"type":"insert","pos":0,"value":1})"},
        {"list delete pos 2^31", "cid:root-l:List",
         R"({"type":"delete","pos":2147483648,"len":1,"start_id":"0@1"})"},
        {"list delete bad start_id", "cid:root-l:List",
         R"({"type":"delete","pos":0,"len":1,"start_id":"0-1"})"},
        {"movable move bad elem_id", "cid:root-ml:MovableList",
         R"({"type":"move","from":0,"to":1,"elem_id":"3@1"})"},
        {"text mark info 256", "cid:root-t:Text",
         R"({"type":"mark","start":0,"end":1,"style_key":"b","style_value":1,"info":256})"},
        {"text mark info 1.5", "cid:root-t:Text",
         R"({"type":"mark","start":0,"end":1,"style_key":"b","style_value":1,"info":1.5})"},
        {"text mark_end array with element", "cid:root-t:Text", R"(["mark_end",1])"},
        {"text insert text not string", "cid:root-t:Text", R"({"type":"insert","pos":0,"text":1})"},
        {"tree create without parent", "cid:1@1:Tree", R"({"type":"create","target":"2@1"})"},
        {"tree bad target", "cid:1@1:Tree", R"({"type":"delete","target":"x"})"},
        {"tree bad index", "cid:1@1:Tree",
         R"({"type":"move","target":"2@1","parent":null,"fractional_index":"zz"})"},
        {"tree index cut through a character", "cid:1@1:Tree",
         R"({"type":"move","target":"2@1","parent":null,"fractional_index":"8\u00e9"})"},
        {"map value with bad container", "cid:root-m:Map",
         R"({"type":"insert","key":"k","value":")" + kKite + R"(nope"})"},
        {"map value marker alone", "cid:root-m:Map",
         R"({"type":"insert","key":"k","value":")" + kKite + R"("})"},
        {"future without prop", "cid:root-u:Unknown(7)", R"({"type":"unknown","value_type":"null"})"},
        {"future prop twice", "cid:root-u:Unknown(7)",
         R"({"type":"unknown","prop":0,"prop":0,"value_type":"null"})"},
        {"future without type", "cid:root-u:Unknown(7)", R"({"prop":0,"value_type":"null"})"},
        {"future type 2", "cid:root-u:Unknown(7)", R"({"prop":0,"type":2,"value_type":"null"})"},
        {"future type -1", "cid:root-u:Unknown(7)", R"({"prop":0,"type":-1,"value_type":"null"})"},
        {"future as array", "cid:root-u:Unknown(7)", R"(["unknown",0])"},
        {"future prop out of range", "cid:root-u:Unknown(7)",
         R"({"prop":2147483648,"type":"unknown","value_type":"null"})"},
        {"counter value unreadable", "cid:root-c:Counter",
         R"({"type":"counter","value_type":"f64","prop":0})"},
    };
    for (const Row& row : rows) {
        auto op = read_op(row.container, row.content);
        EXPECT_FALSE(op.has_value()) << row.name;
    }
}

TEST(JsonSchemaRead, OwnedValueForms) {
    struct Row {
        const char* name;
        std::string content;                // a counter content: read as one value
        std::optional<OwnedValue> expected; // none: the reading fails
    };
    const std::vector<uint8_t> bytes = {1, 2, 255};
    const Row rows[] = {
        {"value before tag", R"({"value":5,"value_type":"i64"})", OwnedValue(encoding::I64Value{5})},
        {"null alone", R"({"value_type":"null"})", OwnedValue(encoding::NullValue{})},
        {"null with null value", R"({"value_type":"null","value":null})", OwnedValue(encoding::NullValue{})},
        {"null with a value", R"({"value_type":"null","value":1})", std::nullopt},
        {"one-pair tag object", R"({"value_type":{"i64":null},"value":5})",
         OwnedValue(encoding::I64Value{5})},
        {"one-pair tag object with value 1", R"({"value_type":{"i64":1},"value":5})", std::nullopt},
        {"array with index", "[3,7]", OwnedValue(encoding::I64Value{7})},
        {"array with name", R"(["i64",7])", OwnedValue(encoding::I64Value{7})},
        {"array holding only the tag", R"(["null"])", std::nullopt},
        {"array of three", R"(["i64",7,8])", std::nullopt},
        {"f64 from integer", R"({"value_type":"f64","value":3})", OwnedValue(encoding::F64Value{3.0})},
        {"f64 null (a NaN written)", R"({"value_type":"f64","value":null})", std::nullopt},
        {"i64 without value", R"({"value_type":"i64"})", std::nullopt},
        {"i64 with float", R"({"value_type":"i64","value":1.5})", std::nullopt},
        {"i64 2^63", R"({"value_type":"i64","value":9223372036854775808})", std::nullopt},
        {"i64 value twice", R"({"value_type":"i64","value":1,"value":1})", std::nullopt},
        {"tag twice", R"({"value_type":"i64","value_type":"i64","value":1})", std::nullopt},
        {"tag capitalised", R"({"value_type":"I64","value":1})", std::nullopt},
        {"no tag", R"({"value":1})", std::nullopt},
        {"nothing relevant", R"({"type":"counter"})", std::nullopt},
        {"str", R"({"value_type":"str","value":"hi"})", OwnedValue(OwnedStrValue{KivoStringValue("hi")})},
        {"binary", R"({"value_type":"binary","value":[1,2,255]})",
         OwnedValue(OwnedBinaryValue{KivoBinaryValue(bytes)})},
        {"binary 256", R"({"value_type":"binary","value":[256]})", std::nullopt},
        {"container_idx", R"({"value_type":"container_idx","value":18446744073709551615})",
         OwnedValue(encoding::ContainerIdxValue{UINT64_MAX})},
        {"container_idx -1", R"({"value_type":"container_idx","value":-1})", std::nullopt},
        {"delta_int", R"({"value_type":"delta_int","value":-2147483648})",
         OwnedValue(encoding::DeltaIntValue{INT32_MIN})},
        {"delta_int 2^31", R"({"value_type":"delta_int","value":2147483648})", std::nullopt},
        {"kivo_value", R"({"value_type":"kivo_value","value":[1,{"a":-0}]})",
         OwnedValue(encoding::NestedValue{
             KivoValue::list({KivoValue(1), KivoValue::map({{"a", KivoValue(-0.0)}})})})},
        {"mark_start object",
         R"({"value_type":"mark_start","value":{"info":1,"value":true,"key":"bold","len":2}})",
         OwnedValue(encoding::MarkStart{2, InternalString("bold"), KivoValue(true), 1})},
        {"mark_start array", R"({"value_type":"mark_start","value":[2,"bold",true,1]})",
         OwnedValue(encoding::MarkStart{2, InternalString("bold"), KivoValue(true), 1})},
        {"mark_start array of three", R"({"value_type":"mark_start","value":[2,"bold",true]})", std::nullopt},
        {"mark_start array of five", R"({"value_type":"mark_start","value":[2,"bold",true,1,0]})",
         std::nullopt},
        {"tree_move", R"({"value_type":"tree_move","value":[1,false,2,3]})",
         OwnedValue(encoding::TreeMoveValue{EncodedTreeMove{1, false, 2, 3}})},
        {"raw_tree_move", R"({"value_type":14,"value":{}})", std::nullopt},
        {"raw_tree_move array", R"([14,[1,-1,true,0,0,5]])",
         OwnedValue(encoding::RawTreeMoveValue{RawTreeMove{1, -1, true, 0, 0, 5}})},
        {"raw_tree_move bool as int", R"([14,[1,-1,1,0,0,5]])", std::nullopt},
        {"list_move", R"({"value_type":"list_move","value":{"from":1,"from_idx":2,"lamport":4294967296}})",
         OwnedValue(encoding::ListMove{1, 2, 4294967296u})},
        {"list_move array", R"({"value_type":"list_move","value":[1,2,3]})", std::nullopt},
        {"list_set", R"({"value_type":"list_set","value":{"peer_idx":0,"lamport":1,"value":"v"}})",
         OwnedValue(encoding::ListSet{0, 1, KivoValue("v")})},
        {"list_set lamport 2^32",
         R"({"value_type":"list_set","value":{"peer_idx":0,"lamport":4294967296,"value":1}})", std::nullopt},
        {"list_set array", R"({"value_type":"list_set","value":[0,1,1]})", std::nullopt},
        {"future value", R"({"value_type":"Unknown","value":{"kind":200,"data":[1,2]}})",
         OwnedValue(OwnedFutureValue{200, KivoBinaryValue(std::vector<uint8_t>{1, 2})})},
        {"future value by index", R"([0,{"data":[],"kind":3,"other":1}])",
         OwnedValue(OwnedFutureValue{3, KivoBinaryValue()})},
        {"future value data string", R"({"value_type":"Unknown","value":{"kind":3,"data":"ab"}})",
         std::nullopt},
        {"future value content array", R"({"value_type":"Unknown","value":[3,[1]]})", std::nullopt},
        {"future content under another tag", R"({"value_type":"Other","value":{"kind":200,"data":[1,2]}})",
         std::nullopt},
    };
    for (const Row& row : rows) {
        auto op = read_op("cid:root-c:Counter", row.content);
        if (!row.expected) {
            EXPECT_FALSE(op.has_value()) << row.name;
            continue;
        }
        ASSERT_TRUE(op.has_value()) << row.name << ": " << op.error().message;
        const auto& wrapper = std::get<FutureOpWrapper>(op->content);
        EXPECT_EQ(wrapper.value.value, *row.expected) << row.name;
    }
}

TEST(JsonSchemaRead, ValueNumbers) {
    struct Row {
        const char* json;
        KivoValue expected;
    };
    const Row rows[] = {
        {"18446744073709551615", KivoValue(int64_t{-1})},
        {"9223372036854775808", KivoValue(INT64_MIN)},
        {"-9223372036854775808", KivoValue(INT64_MIN)},
        {"-9223372036854775809", KivoValue(-9223372036854775809.0)},
        {"18446744073709551616", KivoValue(18446744073709551616.0)},
        {"-0", KivoValue(-0.0)},
        {"0", KivoValue(int64_t{0})},
        {"2.0", KivoValue(2.0)},
        {"1e2", KivoValue(100.0)},
        {"[-0,0]", KivoValue::list({KivoValue(-0.0), KivoValue(int64_t{0})})},
        {R"({"a":1,"a":2})", KivoValue::map({{"a", KivoValue(2)}})},
        {R"("\ud83e\ude81")", KivoValue("\xF0\x9F\xAA\x81")},
        {"\"x\\ud83e\\ude81:cid:root-a:Map\"", KivoValue("x\xF0\x9F\xAA\x81:cid:root-a:Map")},
    };
    for (const Row& row : rows) {
        auto op =
            read_op("cid:root-m:Map", std::string(R"({"type":"insert","key":"k","value":)") + row.json + "}");
        ASSERT_TRUE(op.has_value()) << row.json << ": " << op.error().message;
        const auto& value = std::get<MapOp::Insert>(std::get<MapOp>(op->content).op).value;
        EXPECT_EQ(value, row.expected) << row.json;
        if (row.expected.is_double()) {
            EXPECT_EQ(std::signbit(*value.as_double()), std::signbit(*row.expected.as_double())) << row.json;
        }
    }
}

TEST(JsonSchemaRead, NestingBudget) {
    // The document's object, "changes", the change, "ops", the op and the
    // content hold 6 levels; the value may open the rest up to 127.
    auto doc_with_value = [](size_t levels) {
        return doc_with_ops(op_text("cid:root-m:Map",
                                    R"({"type":"insert","key":"k","value":)" + nested_arrays(levels) + "}"));
    };
    EXPECT_TRUE(JsonSchema::try_from(doc_with_value(121)).has_value());
    for (size_t levels : {122u, 123u, 1000u}) {
        auto r = JsonSchema::try_from(doc_with_value(levels));
        ASSERT_FALSE(r.has_value()) << levels;
        EXPECT_EQ(r.error().kind, RK::RecursionLimit) << levels;
    }
    // 123 levels in the value make 129 in all (in the loop above). A bare
    // nesting of 129 arrays fails as well, already at the shape of the record.
    EXPECT_FALSE(JsonSchema::try_from(nested_arrays(129)).has_value());
    // Values under unknown keys of the document and of a change are only
    // checked for syntax.
    const std::string deep = nested_arrays(200000);
    auto skipped = JsonSchema::try_from(
        R"({"schema_version":1,"x":)" + deep + R"(,"start_version":{},"peers":null,"changes":[)" +
        R"({"id":"0@1","y":)" + deep + R"(,"timestamp":0,"deps":[],"lamport":0,"ops":[]}]})");
    EXPECT_TRUE(skipped.has_value()) << skipped.error().message;
    // But not unbalanced ones.
    auto broken = JsonSchema::try_from(R"({"x":)" + std::string(200000, '[') + "}");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, RK::Syntax);
    // Inside an op's content the whole content counts, unknown keys included.
    auto in_content = JsonSchema::try_from(doc_with_ops(
        op_text("cid:root-m:Map", R"({"type":"delete","key":"k","x":)" + nested_arrays(300) + "}")));
    ASSERT_FALSE(in_content.has_value());
    EXPECT_EQ(in_content.error().kind, RK::RecursionLimit);
}

TEST(JsonSchemaRead, MutatedDocumentsNeverCrash) {
    ASSERT_TRUE(JsonSchema::try_from(kRichDocument).has_value());
    const uint32_t seed = 20261216;
    std::mt19937 rng(seed);
    const std::string alphabet = "{}[],:\"\\0123456789-+.eE@LtrunlfasxU() \n\x80\xff";
    size_t accepted = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        std::string text = kRichDocument;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 5) {
            case 0:
                text[at] = alphabet[rng() % alphabet.size()];
                break;
            case 1:
                text[at] = static_cast<char>(text[at] ^ (1u << (rng() % 8)));
                break;
            case 2:
                text.erase(at, 1 + rng() % 8);
                break;
            case 3:
                text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                break;
            default:
                text.resize(at);
                break;
            }
        }
        auto r = JsonSchema::try_from(text);
        if (r.has_value()) {
            ++accepted;
            for (const auto& change : r->changes) {
                (void)change.op_len();
            }
        } else {
            EXPECT_FALSE(r.error().message.empty()) << "seed " << seed << " iteration " << iteration;
        }
    }
    // Some mutations land in whitespace or string contents and still read.
    EXPECT_GT(accepted, 0u) << "seed " << seed;
}

TEST(JsonSchemaWrite, CanonicalTextReadsAndWritesBackUnchanged) {
    const std::string ops[] = {
        R"({"container":"cid:root-m:Map","content":{"type":"insert","key":"k\"\\","value":{"a":[1,2.0,"x\t",null,true]}},"counter":0})",
        R"({"container":"cid:root-m:Map","content":{"type":"delete","key":"k"},"counter":1})",
        R"({"container":"cid:root-l:List","content":{"type":"insert","pos":0,"value":[1,"two",-0.0]},"counter":2})",
        R"({"container":"cid:root-l:List","content":{"type":"delete","pos":-1,"len":-2,"start_id":"-1@0"},"counter":5})",
        R"({"container":"cid:root-t:Text","content":{"type":"insert","pos":0,"text":"h)"
        "\xF0\x9F\x98\x80"
        R"(i"},"counter":7})",
        R"({"container":"cid:root-t:Text","content":{"type":"mark","start":0,"end":2,"style_key":"bold","style_value":true,"info":4},"counter":10})",
        R"({"container":"cid:root-t:Text","content":{"type":"mark_end"},"counter":11})",
        R"({"container":"cid:root-ml:MovableList","content":{"type":"move","from":0,"to":2,"elem_id":"L3@1"},"counter":12})",
        R"({"container":"cid:root-ml:MovableList","content":{"type":"set","elem_id":"L3@1","value":")" +
            kKite + R"(cid:1@1:Map"},"counter":13})",
        R"({"container":"cid:2@0:Tree","content":{"type":"create","target":"14@0","parent":null,"fractional_index":"80"},"counter":14})",
        R"({"container":"cid:2@0:Tree","content":{"type":"move","target":"14@0","parent":"3@1","fractional_index":"7FFF"},"counter":15})",
        R"({"container":"cid:2@0:Tree","content":{"type":"delete","target":"14@0"},"counter":16})",
        R"({"container":"cid:root-c:Counter","content":{"type":"counter","value_type":"f64","value":2.5,"prop":0},"counter":17})",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"delete_once","prop":-3},"counter":18})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"str","value":"s","prop":0},"counter":19})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"binary","value":[0,255],"prop":0},"counter":20})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"container_idx","value":18446744073709551615,"prop":0},"counter":21})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"delta_int","value":-7,"prop":0},"counter":22})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"kivo_value","value":[1e16],"prop":0},"counter":23})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"mark_start","value":{"len":2,"key":"b","value":1,"info":0},"prop":0},"counter":24})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"tree_move","value":{"target_idx":1,"is_parent_null":true,"parent_idx":0,"position":3},"prop":0},"counter":25})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"raw_tree_move","value":{"subject_peer_idx":0,"subject_cnt":-1,"is_parent_null":false,"parent_peer_idx":1,"parent_cnt":2,"position_idx":0},"prop":0},"counter":26})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"list_move","value":{"from":1,"from_idx":2,"lamport":3},"prop":0},"counter":27})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"list_set","value":{"peer_idx":1,"lamport":2,"value":"v"},"prop":0},"counter":28})j",
        R"j({"container":"cid:root-u:Unknown(9)","content":{"type":"unknown","value_type":"Unknown","value":{"kind":200,"data":[1,2]},"prop":5},"counter":29})j",
    };
    std::string op_list;
    for (const auto& op : ops) {
        op_list += (op_list.empty() ? "" : ",") + op;
    }
    const std::string text =
        R"({"schema_version":1,"start_version":{"3":0,"7":-1,"18446744073709551615":9},"peers":["7","3"],"changes":[)"
        R"({"id":"0@0","timestamp":-1,"deps":["2@0","0@1"],"lamport":5,"msg":"edit","ops":[)" +
        op_list + R"(]},{"id":"1@1","timestamp":0,"deps":[],"lamport":6,"msg":null,"ops":[]}]})";
    auto doc = JsonSchema::try_from(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message;
    EXPECT_EQ(to_json_text(*doc), text);
}

TEST(JsonSchemaWrite, WrittenRecordsReadBack) {
    auto doc = JsonSchema::try_from(kRichDocument);
    ASSERT_TRUE(doc.has_value());
    const std::string written = to_json_text(*doc);
    auto again = JsonSchema::try_from(written);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, *doc);

    // A counter written from an increment that is not finite gives null,
    // which does not read back.
    JsonOp nan_op{ContainerID::new_root("c", ContainerType::Counter),
                  FutureOpWrapper{FutureOp{FutureOp::Kind::Counter, OwnedValue(encoding::F64Value{NAN})}, 0},
                  0};
    std::string op_out;
    write_json(nan_op, op_out);
    EXPECT_EQ(
        op_out,
        R"({"container":"cid:root-c:Counter","content":{"type":"counter","value_type":"f64","value":null,"prop":0},"counter":0})");
    EXPECT_FALSE(JsonSchema::try_from(doc_with_ops(op_out)).has_value());

    // Records read from other key orders and forms write in the fixed order.
    auto reordered = read_op("cid:1@1:Tree", R"(["create","2@1",null])");
    ASSERT_TRUE(reordered.has_value());
    std::string content_out;
    write_json(reordered->content, content_out);
    EXPECT_EQ(content_out, R"({"type":"create","target":"2@1","parent":null,"fractional_index":"80"})");
    JsonChange no_msg{ID(1, 0), 0, {}, 0, std::nullopt, {}};
    std::string change_out;
    write_json(no_msg, change_out);
    EXPECT_EQ(change_out, R"({"id":"0@1","timestamp":0,"deps":[],"lamport":0,"msg":null,"ops":[]})");
    EXPECT_EQ(to_json_text(JsonSchema{1, Frontiers(), std::nullopt, {}}),
              R"({"schema_version":1,"start_version":{},"peers":null,"changes":[]})");
}

} // namespace kivo::json
