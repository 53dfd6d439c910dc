#include "kivo-common/tests/stack_test_support.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value.h"
#include "kivo-internal/value_json.h"
#include "panic_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>

using namespace kivo;
using json = nlohmann::json;

namespace {

using kivo::test::panic_text;

Diff text_diff(StyledTextDiff d) {
    return Diff{std::move(d)};
}
Diff list_diff(ListDiff d) {
    return Diff{std::move(d)};
}
Diff map_diff(ResolvedMapDelta d) {
    return Diff{std::move(d)};
}

// A child container 1@9 of the document.
Handler handler(const KivoDoc& doc, ContainerType kind) {
    return Handler::new_attached(ContainerID::new_normal(ID(9, 1), kind), doc);
}

} // namespace

// ---- JSON forms -----------------------------------------------------------

TEST(KivoValueJson, ValueTextForms) {
    const KivoValue v = KivoValue::map(
        {{"k", KivoValue::list({KivoValue(1), KivoValue(2.5), KivoValue(), KivoValue(true)})}});
    EXPECT_EQ(to_json(v), R"({"k":[1,2.5,null,true]})");
    EXPECT_EQ(to_json_pretty(v), "{\n  \"k\": [\n    1,\n    2.5,\n    null,\n    true\n  ]\n}");
    EXPECT_EQ(to_json(KivoValue::list({})), "[]");
    EXPECT_EQ(to_json_pretty(KivoValue(KivoMapValue())), "{}");
    EXPECT_EQ(to_json(KivoValue(1.0)), "1.0");
    EXPECT_EQ(to_json(KivoValue(1)), "1");
    EXPECT_EQ(to_json(KivoValue(std::nan(""))), "null");
    EXPECT_EQ(kivo_value_from_json("1"), KivoValue(1));
    EXPECT_EQ(kivo_value_from_json("1.0"), KivoValue(1.0));
    EXPECT_EQ(kivo_value_from_json("null"), KivoValue());
    EXPECT_EQ(to_json(KivoValue::binary({0, 255})), "[0,255]");
    EXPECT_EQ(kivo_value_from_json("[0,255]"), KivoValue::list({KivoValue(0), KivoValue(255)}));
    const KivoValue c(ContainerID::new_root("notes", ContainerType::Map));
    EXPECT_EQ(to_json(c), "\"\xF0\x9F\xAA\x81:cid:root-notes:Map\"");
    EXPECT_EQ(kivo_value_from_json(to_json(c)), c);
    auto bad = kivo_value_from_json("\"\xF0\x9F\xAA\x81:nope\"");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "Invalid container id");
    EXPECT_EQ(kivo_value_from_json("\"\xF0\x9F\xAA\x81x\""), KivoValue("\xF0\x9F\xAA\x81x"));
    // Integers outside the signed range read as doubles.
    EXPECT_EQ(kivo_value_from_json("18446744073709551615"), KivoValue(18446744073709551615.0));
    EXPECT_EQ(kivo_value_from_json("-9223372036854775809"), KivoValue(-9223372036854775809.0));
    EXPECT_EQ(kivo_value_from_json("9223372036854775807"), KivoValue(std::int64_t{9223372036854775807}));
}

TEST(KivoValueJson, SequenceDeltaJson) {
    TextJsonDelta d;
    d.retain(3).insert(StringSlice::from("hi"), TextMeta{{{"b", KivoValue(1)}}}).del(2);
    const std::string text = delta_to_json_value(d).dump();
    EXPECT_EQ(text, R"([{"retain":3},{"attributes":{"b":1},"insert":"hi"},{"delete":2}])");
    auto back = delta_from_json(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, d);
    // An insert after a delete goes first.
    auto moved = delta_from_json(R"([{"delete":1},{"insert":"x"}])");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(delta_to_json_value(*moved).dump(), R"([{"insert":"x"},{"delete":1}])");
    // Both keys: read as a retain.
    auto both = delta_item_from_json(R"({"retain":2,"insert":"x"})");
    ASSERT_TRUE(both.has_value());
    EXPECT_TRUE(both->is_retain());
}

// The text rope of events: a Replace item writes its insert, then its
// delete; one that does neither writes a retain of 0.
TEST(KivoValueJson, TextRopeJson) {
    const TextMeta bold{{{"bold", KivoValue(true)}}};
    struct Row {
        const char* name;
        std::vector<TextDeltaItem> items;
        std::string json;
        std::string reread; // written again after reading `json`
    };
    const std::string styled = "[{\"retain\":3},{\"attributes\":{\"bold\":true},\"insert\":\"h\xC3\xA9\"},"
                               "{\"delete\":4}]";
    const std::vector<Row> rows = {
        {"insert and delete in one item",
         {TextDeltaItem::replace(StringSlice::from("ab"), {}, 2)},
         R"([{"insert":"ab"},{"delete":2}])",
         R"([{"insert":"ab"},{"delete":2}])"},
        // The rope's push keeps no empty retain.
        {"nothing inserted or deleted",
         {TextDeltaItem::replace(StringSlice::from(""), {}, 0)},
         R"([{"retain":0}])",
         "[]"},
        {"retain without and with attributes",
         {TextDeltaItem::retain(2), TextDeltaItem::retain(1, bold)},
         R"([{"retain":2},{"attributes":{"bold":true},"retain":1}])",
         R"([{"retain":2},{"attributes":{"bold":true},"retain":1}])"},
        {"styled insert, then a delete",
         {TextDeltaItem::retain(3), TextDeltaItem::replace(StringSlice::from("h\xC3\xA9"), bold, 0),
          TextDeltaItem::deletion(4)},
         styled,
         styled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextDeltaRope rope;
        for (const TextDeltaItem& item : row.items) {
            rope.Tree::push(item); // as built, without the push's joins
        }
        EXPECT_EQ(delta_rope_to_json_value(rope).dump(), row.json);
        auto back = delta_rope_from_json(row.json);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(delta_rope_to_json_value(*back).dump(), row.reread);
    }
    // Reading pushes: a delete after an insert joins its item.
    auto joined = delta_rope_from_json(R"([{"insert":"ab"},{"delete":2}])");
    ASSERT_TRUE(joined.has_value());
    ASSERT_EQ(joined->items().size(), 1u);
    EXPECT_EQ(joined->items()[0].as_replace()->delete_, 2u);
    EXPECT_EQ(joined->len(), 2u);
    // The reader's rules are the sequence delta's.
    auto both = delta_rope_from_json(R"([{"retain":2,"insert":"x"}])");
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(delta_rope_to_json_value(*both).dump(), R"([{"retain":2}])");
    const std::vector<std::pair<std::string, std::string>> bad = {
        {R"([{"foo":1}])", "Invalid delta item: {\"foo\":1}"},
        {R"([3])", "Invalid delta item: 3"},
        {R"({"retain":1})", "a text delta must be a JSON array, got {\"retain\":1}"},
    };
    for (const auto& [text, error] : bad) {
        auto r = delta_rope_from_json(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), error);
    }
    EXPECT_FALSE(delta_rope_from_json(R"([{"delete":-1}])").has_value());
}

TEST(KivoValueJson, DeltaRejections) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"([{"foo":1}])", "Invalid delta item: {\"foo\":1}"},
        {R"([3])", "Invalid delta item: 3"},
        {R"([{"retain":-1}])", ""},
        {R"([{"retain":1.5}])", ""},
        {R"([{"delete":"x"}])", ""},
        {R"([{"insert":5}])", ""},
        {R"([{"insert":"a","attributes":[1]}])", ""},
        {R"({"retain":1})", ""},
        {"[", ""},
        {"[] x", ""},
        {std::string(200, '[') + std::string(200, ']'), ""},
    };
    for (const auto& [text, error] : rows) {
        auto d = delta_from_json(text);
        ASSERT_FALSE(d.has_value()) << text;
        if (!error.empty()) {
            EXPECT_EQ(d.error(), error);
        }
    }
    EXPECT_FALSE(delta_item_from_json("[1]").has_value());
    auto missing = delta_item_from_json(R"({"x":1})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().rfind("Invalid delta item: ", 0), 0u);
}

// Mutated delta text reads as a delta or as one of the reader's errors. JSON
// text is not canonical (spacing, key order, items that push merges), so a
// delta that reads is written again; that text must read back to the same
// delta and write itself once more.
TEST(KivoValueJson, MutatedDeltaTextIsADeltaOrItsError) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string good =
        R"([{"retain":3},{"attributes":{"b":[1,{"x":null}]},"insert":"hé"},{"delete":2}])";
    const char alphabet[] = "[]{}\",:0123456789-.etrnulfasxé\\ ";
    auto expect_reader_error = [](const std::string& error) {
        const bool named = error == "Invalid JSON text" || error == "JSON nested too deeply" ||
                           error.starts_with("Invalid delta item") ||
                           error.starts_with("a text delta must be a JSON array, got ");
        EXPECT_TRUE(named) << error;
    };
    for (int m = 0; m < 3000; ++m) {
        std::string s = good;
        for (int e = 0; e < 1 + static_cast<int>(rng() % 3); ++e) {
            s[rng() % s.size()] = alphabet[rng() % (sizeof(alphabet) - 1)];
        }
        SCOPED_TRACE(s);
        if (auto d = delta_from_json(s)) {
            const std::string once = delta_to_json_value(*d).dump();
            auto back = delta_from_json(once);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, *d) << once;
            EXPECT_EQ(delta_to_json_value(*back).dump(), once);
        } else {
            expect_reader_error(d.error());
        }
        if (auto item = delta_item_from_json(s)) {
            const std::string once = delta_item_to_json_value(*item).dump();
            auto back = delta_item_from_json(once);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, *item) << once;
        } else {
            expect_reader_error(item.error());
        }
    }
}

TEST(KivoValueJson, TextDeltaFromStyledItems) {
    using SI = delta::DeltaItem<StringSlice, StyleMeta>;
    StyleMeta bold{{{"bold", StyleMetaItem{3, 1, KivoValue(true)}}}};
    EXPECT_EQ(TextDelta::from(SI::retain(2)), (TextDelta{TextDelta::Retain{2, std::nullopt}}));
    const TextDelta ins = TextDelta::from(SI::insert(StringSlice::from("x"), bold));
    const auto& i = std::get<TextDelta::Insert>(ins.v);
    EXPECT_EQ(i.insert, "x");
    ASSERT_TRUE(i.attributes.has_value());
    EXPECT_EQ(i.attributes->at("bold"), KivoValue(true));
    EXPECT_EQ(TextDelta::from(SI::del(4)), (TextDelta{TextDelta::Delete{4}}));
}

// ---- Applying diffs ------------------------------------------------------------

TEST(KivoApplyDiff, TextCountsCharactersNotBytes) {
    KivoValue v("héllo wörld");
    const KivoValue shared = v;
    Diff first = text_diff(StyledTextDiff().retain(1).insert(StringSlice::from("E")).del(1)); // é -> E
    Diff second = text_diff(StyledTextDiff().retain(7).del(1).insert(StringSlice::from("ø")));
    apply_diff(v, std::vector<Diff>{first, second});
    EXPECT_EQ(v, KivoValue("hEllo wørld"));
    EXPECT_EQ(shared, KivoValue("héllo wörld")); // the other holder keeps the old text
    KivoValue emoji("a🪁b");
    apply_diff(emoji,
               std::vector<Diff>{text_diff(StyledTextDiff().retain(2).insert(StringSlice::from("!")))});
    EXPECT_EQ(emoji, KivoValue("a🪁!b"));
    EXPECT_THROW(apply_diff(emoji, std::vector<Diff>{text_diff(
                                       StyledTextDiff().retain(9).insert(StringSlice::from("x")))}),
                 InternalError);
    EXPECT_THROW(apply_diff(emoji, std::vector<Diff>{list_diff(ListDiff().retain(1))}), InternalError);
}

TEST(KivoApplyDiff, TextDeltaRopeOfATextEvent) {
    KivoValue v("a🪁bc");
    TextDeltaRope rope;
    rope.push_retain(2)
        .push_delete(1)
        .push_insert(StringSlice::from("xy"))
        .push_retain(1)
        .push_insert(StringSlice::from("!"));
    apply_diff(v, std::vector<Diff>{Diff{rope}});
    EXPECT_EQ(v, KivoValue("a🪁xyc!"));
    TextDeltaRope past;
    past.push_retain(9).push_insert(StringSlice::from("z"));
    EXPECT_THROW(apply_diff(v, std::vector<Diff>{Diff{past}}), InternalError);
}

TEST(KivoApplyDiff, ListDeepAndShallow) {
    const KivoDoc doc;
    KivoValue deep = KivoValue::list({KivoValue(1), KivoValue(2), KivoValue(3)});
    KivoValue shallow = deep;
    std::vector<Diff> diffs = {
        list_diff(ListDiff().retain(1).replace({}, 1)), // delete 2
        list_diff(ListDiff()
                      .replace({ValueOrHandler(KivoValue("a")), handler(doc, ContainerType::Map)}, 0)
                      .retain(5)),
    };
    apply_diff(deep, diffs);
    apply_diff_shallow(shallow, diffs);
    EXPECT_EQ(deep, KivoValue::list({KivoValue("a"), KivoValue(KivoMapValue()), KivoValue(1), KivoValue(3)}));
    EXPECT_EQ(shallow, KivoValue::list({KivoValue("a"), KivoValue(handler(doc, ContainerType::Map).id()),
                                        KivoValue(1), KivoValue(3)}));
    EXPECT_THROW(apply_diff(deep, std::vector<Diff>{list_diff(ListDiff().retain(3).replace({}, 2))}),
                 InternalError);
    EXPECT_THROW(apply_diff(deep, std::vector<Diff>{Diff{TreeDiff{}}}), InternalError);
    KivoValue unknown = KivoValue::list({});
    EXPECT_THROW(apply_diff(unknown, std::vector<Diff>{list_diff(
                                         ListDiff().replace({handler(doc, ContainerType::Unknown(9))}, 0))}),
                 InternalError);
}

TEST(KivoApplyDiff, MapSetAndDelete) {
    const KivoDoc doc;
    KivoValue v = KivoValue::map({{"a", KivoValue(1)}, {"b", KivoValue(2)}});
    ResolvedMapDelta d;
    d.with_entry("a", std::nullopt, IdLp(1, 1))
        .with_entry("missing", std::nullopt, IdLp(1, 2))
        .with_entry("t", ValueOrHandler(handler(doc, ContainerType::Text)), IdLp(1, 3));
    KivoValue shallow = v;
    apply_diff(v, std::vector<Diff>{map_diff(d)});
    apply_diff_shallow(shallow, std::vector<Diff>{map_diff(d)});
    EXPECT_EQ(v, KivoValue::map({{"b", KivoValue(2)}, {"t", KivoValue("")}}));
    EXPECT_EQ(shallow, KivoValue::map(
                           {{"b", KivoValue(2)}, {"t", KivoValue(handler(doc, ContainerType::Text).id())}}));
    KivoValue number(1.5);
    EXPECT_THROW(apply_diff(number, std::vector<Diff>{Diff{CounterDiff{1}}}), InternalError);
}

TEST(KivoApplyDiff, PathsCreateEntriesAndFindTreeNodes) {
    KivoValue doc(KivoMapValue{});
    const std::vector<event::Index> path = {{event::Index::Key{"x"}}, {event::Index::Key{"y"}}};
    apply(doc, path, std::vector<Diff>{text_diff(StyledTextDiff().insert(StringSlice::from("hi")))});
    EXPECT_EQ(doc, KivoValue::map({{"x", KivoValue::map({{"y", KivoValue("hi")}})}}));

    // No diffs: nothing is created.
    KivoValue untouched(KivoMapValue{});
    apply(untouched, path, std::vector<Diff>{});
    EXPECT_EQ(untouched, KivoValue(KivoMapValue{}));

    const TreeID node(7, 2); // peer 7, counter 2
    auto tree_doc = [&] {
        return KivoValue::map(
            {{"tree", KivoValue::list({KivoValue::map({{"id", KivoValue(TreeID(2, 7).to_string())},
                                                       {"meta", KivoValue(KivoMapValue{})}}),
                                       KivoValue::map({{"id", KivoValue(node.to_string())},
                                                       {"meta", KivoValue(ContainerID::new_normal(
                                                                    node.id(), ContainerType::Map))}})})}});
    };
    ResolvedMapDelta set;
    set.with_entry("color", ValueOrHandler(KivoValue("red")), IdLp(1, 1));
    KivoValue t = tree_doc();
    apply(t, std::vector<event::Index>{{event::Index::Key{"tree"}}, {event::Index::Node{node}}},
          std::vector<Diff>{map_diff(set)});
    const KivoValue& nodes = *t.get_by_key("tree");
    // Only the node whose id reads back as (peer 7, counter 2) changed; its
    // container reference became a map holding the change.
    EXPECT_EQ(*nodes.as_list()->get()[1].get_by_key("meta"), KivoValue::map({{"color", KivoValue("red")}}));
    EXPECT_EQ(*nodes.as_list()->get()[0].get_by_key("meta"), KivoValue(KivoMapValue{}));

    // A node that is gone ends the walk; entries created before stay.
    KivoValue gone(KivoMapValue{});
    apply(gone, std::vector<event::Index>{{event::Index::Key{"tree"}}, {event::Index::Node{TreeID(5, 5)}}},
          std::vector<Diff>{map_diff(set)});
    EXPECT_EQ(gone, KivoValue::map({{"tree", KivoValue::list({})}}));

    KivoValue list_doc = KivoValue::list({KivoValue::list({KivoValue(1)})});
    apply(list_doc, std::vector<event::Index>{{event::Index::Seq{0}}},
          std::vector<Diff>{list_diff(ListDiff().retain(1).replace({ValueOrHandler(KivoValue(2))}, 0))});
    EXPECT_EQ(list_doc, KivoValue::list({KivoValue::list({KivoValue(1), KivoValue(2)})}));
    EXPECT_THROW(apply(list_doc, std::vector<event::Index>{{event::Index::Seq{4}}},
                       std::vector<Diff>{list_diff(ListDiff())}),
                 InternalError);
    EXPECT_THROW(apply(list_doc, std::vector<event::Index>{{event::Index::Key{"k"}}},
                       std::vector<Diff>{list_diff(ListDiff())}),
                 InternalError);
}

// ---- Deep values in documents -------------------------------------------

namespace {

KivoValue nested_lists(std::size_t levels) {
    KivoValue v("leaf");
    for (std::size_t i = 0; i < levels; ++i) {
        std::vector<KivoValue> items;
        items.push_back(std::move(v));
        v = KivoValue(std::move(items));
    }
    return v;
}

} // namespace

// A value nested as deep as a peer's update may carry travels from one
// document to another and is freed with both, on a default thread stack;
// a document's own value of 100,000 levels is freed there too.
TEST(KivoDeepValues, DocumentsHoldAndFreeDeeplyNestedValues) {
    test::run_with_stack(test::kDefaultThreadStack, [] {
        // Near the nesting the value decoder accepts.
        const std::size_t decodable = KivoValue::kMaxBinaryNesting - 24;
        std::vector<std::uint8_t> blob;
        {
            KivoDoc sender;
            sender.start_auto_commit();
            const MapHandler root =
                *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), sender).as_map();
            ASSERT_TRUE(root.insert("deep", nested_lists(decodable)).has_value());
            sender.commit();
            auto exported = sender.export_blob(ExportMode{ExportMode::Snapshot{}});
            ASSERT_TRUE(exported.has_value()) << exported.error().to_string();
            blob = std::move(*exported);
        }
        {
            KivoDoc receiver;
            ASSERT_TRUE(receiver.import(blob).has_value());
            const KivoValue deep = receiver.get_deep_value();
            EXPECT_EQ(deep.get_depth(), decodable + 2); // in map "m" of the document's map
        }
        KivoDoc local;
        local.start_auto_commit();
        const MapHandler root =
            *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), local).as_map();
        ASSERT_TRUE(root.insert("deep", nested_lists(100'000)).has_value());
        local.commit();
        EXPECT_EQ(root.get("deep")->get_depth(), 100'000u);
    });
}
