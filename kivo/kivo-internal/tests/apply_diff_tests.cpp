#include "kivo-internal/handler/apply_diff.h"
#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/richtext/text_delta_rope.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

KivoValue ad_num(std::int64_t v) {
    return KivoValue(v);
}

ContainerID ad_root_map(std::string_view name = "m") {
    return ContainerID::new_root(name, ContainerType::Map);
}

Diff ad_map_diff(std::initializer_list<std::pair<const char*, std::optional<ValueOrHandler>>> entries) {
    ResolvedMapDelta d;
    Lamport l = 0;
    for (const auto& [key, value] : entries) {
        d.with_entry(InternalString(key), value, IdLp(40, l++));
    }
    return Diff{std::move(d)};
}

struct AdDoc {
    KivoDoc doc;
    AdDoc() {
        EXPECT_TRUE(doc.set_peer_id(5).has_value());
        doc.start_auto_commit();
    }
    MapHandler map(const ContainerID& id = ad_root_map()) const {
        return MapHandler(BasicHandler::new_in(id, doc));
    }
};

TEST(ApplyDiff, MapDiffSetsDeletesAndMakesChildrenThatTheBatchThenFills) {
    AdDoc d;
    ASSERT_TRUE(d.map().insert("old", ad_num(1)).has_value());
    d.doc.commit();
    // The batch comes from elsewhere: its child map has a foreign id.
    const ContainerID foreign_child = ContainerID::new_normal(ID(40, 7), ContainerType::Map);
    const ContainerID foreign_list = ContainerID::new_normal(ID(40, 8), ContainerType::MovableList);
    DiffBatch batch;
    batch.push(ad_root_map(), ad_map_diff({{"old", std::nullopt},
                                           {"v", ValueOrHandler(ad_num(2))},
                                           {"child", ValueOrHandler(KivoValue(foreign_child))},
                                           {"items", ValueOrHandler(KivoValue(foreign_list))}}));
    batch.push(foreign_child, ad_map_diff({{"inner", ValueOrHandler(ad_num(3))}}));
    ListDiff items;
    items.replace({ad_num(7), ad_num(8)}, 0);
    batch.push(foreign_list, Diff{items});
    ContainerRemap remap;
    ASSERT_TRUE(d.doc._apply_diff(std::move(batch), remap, true).has_value());
    ASSERT_EQ(remap.size(), 2u);
    const ContainerID made = remap.at(foreign_child);
    EXPECT_EQ(made.container_type(), ContainerType::Map);
    EXPECT_EQ(made.as_normal()->peer, 5u);
    EXPECT_EQ(remap.at(foreign_list).container_type(), ContainerType::MovableList);
    EXPECT_EQ(
        d.doc.get_deep_value(),
        KivoValue::map(
            {{"m", KivoValue::map({{"v", ad_num(2)},
                                   {"child", KivoValue::map({{"inner", ad_num(3)}})},
                                   {"items", KivoValue(std::vector<KivoValue>{ad_num(7), ad_num(8)})}})}}));
    // Nothing was committed by the application.
    EXPECT_GT(d.doc.get_pending_txn_len(), 0u);
}

TEST(ApplyDiff, CounterMovableListAndUnknownKinds) {
    AdDoc d;
    const ContainerID counter = ContainerID::new_root("c", ContainerType::Counter);
    const ContainerID list = ContainerID::new_root("l", ContainerType::MovableList);
    const ContainerID unknown = ContainerID::new_root("u", ContainerType(ContainerType::Kind::Unknown, 9));
    const MovableListHandler ml = MovableListHandler::new_attached(d.doc, list);
    ASSERT_TRUE(ml.push(ad_num(1)).has_value());
    auto child = ml.insert_new_container(1, ContainerType::Map);
    ASSERT_TRUE(child.has_value());
    d.doc.commit();
    ContainerRemap remap;
    ASSERT_TRUE(apply_diff_to_container(d.doc, counter, Diff{CounterDiff{2.5}}, remap).has_value());
    ASSERT_TRUE(apply_diff_to_container(d.doc, counter, Diff{CounterDiff{-1.0}}, remap).has_value());
    // The movable list moves its existing child rather than copying it.
    ListDiff move_front;
    move_front.replace({KivoValue(*child)}, 0, true).retain(1).replace({}, 1);
    ASSERT_TRUE(apply_diff_to_container(d.doc, list, Diff{move_front}, remap).has_value());
    const std::size_t before = d.doc.get_pending_txn_len();
    ASSERT_TRUE(apply_diff_to_container(d.doc, unknown, Diff{UnknownDiff{}}, remap).has_value());
    EXPECT_EQ(d.doc.get_pending_txn_len(), before);
    EXPECT_TRUE(remap.empty());
    const KivoValue value = d.doc.get_deep_value();
    EXPECT_EQ(*value.as_map()->find("c"), KivoValue(1.5));
    EXPECT_EQ(*value.as_map()->find("l"), KivoValue(std::vector<KivoValue>{KivoValue::map({}), ad_num(1)}));
}

TEST(ApplyDiff, ListDiffDeletesBeforeInsertingAndRemapsChildren) {
    AdDoc d;
    const ContainerID id = ContainerID::new_root("l", ContainerType::List);
    const ListHandler list(BasicHandler::new_in(id, d.doc));
    for (std::int64_t v : {1, 2, 3, 4}) {
        ASSERT_TRUE(list.push(ad_num(v)).has_value());
    }
    d.doc.commit();
    const ContainerID foreign_text = ContainerID::new_normal(ID(40, 3), ContainerType::Text);
    // [1, 2, 3, 4] -> [1, 7, 8, 4, text]: the two deleted elements give way
    // to two new ones at the same index; a moved child is a new container.
    ListDiff diff;
    diff.retain(1).replace({ad_num(7), ad_num(8)}, 2).retain(1).replace({KivoValue(foreign_text)}, 0, true);
    DiffBatch batch;
    batch.push(id, Diff{diff});
    TextDeltaRope text;
    text.push_insert(StringSlice(std::string("hi")));
    batch.push(foreign_text, Diff{text});
    ContainerRemap remap;
    ASSERT_TRUE(d.doc._apply_diff(std::move(batch), remap, true).has_value());
    ASSERT_EQ(remap.size(), 1u);
    EXPECT_EQ(remap.at(foreign_text).container_type(), ContainerType::Text);
    EXPECT_EQ(list.get_deep_value(),
              KivoValue(std::vector<KivoValue>{ad_num(1), ad_num(7), ad_num(8), ad_num(4),
                                               KivoValue(KivoStringValue("hi"))}));

    // A delete past the end is the handler's error.
    ListDiff too_long;
    too_long.retain(4).replace({}, 3);
    const auto r = apply_diff_to_container(d.doc, id, Diff{too_long}, remap);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().as<KivoError::OutOfBound>(), nullptr);
}

TEST(ApplyDiff, BothTextDiffFormsEditTheTextWithTheirStyles) {
    AdDoc d;
    {
        const Configure& config = d.doc.config();
        std::unique_lock lock(*config.text_style_lock);
        *config.text_style_config = StyleConfigMap::default_rich_text_config();
    }
    const ContainerID id = ContainerID::new_root("t", ContainerType::Text);
    const TextHandler text = TextHandler::in_doc(d.doc, id);
    ASSERT_TRUE(text.insert_unicode(0, "héllo world").has_value());
    d.doc.commit();
    ContainerRemap remap;

    // The rope form counts Unicode scalar values: "héllo" -> "hé!", with
    // "world" made bold.
    TextDeltaRope rope;
    rope.push_retain(2);
    rope.push_insert(StringSlice(std::string("!")));
    rope.push_delete(3);
    rope.push_retain(1);
    TextMeta bold;
    bold.styles.emplace("bold", KivoValue(true));
    rope.push_retain(5, bold);
    ASSERT_TRUE(apply_diff_to_container(d.doc, id, Diff{rope}, remap).has_value());
    EXPECT_EQ(text.to_string(), "hé! world");
    const std::vector<TextDelta> styled = text.get_delta();
    ASSERT_EQ(styled.size(), 2u);
    EXPECT_EQ(styled[1],
              (TextDelta{TextDelta::Insert{"world", KivoMapValue::Map{{"bold", KivoValue(true)}}}}));

    // The form local commits produce.
    StyledTextDiff local;
    local.push(StyledTextDiff::Item::retain(3));
    local.push(StyledTextDiff::Item::del(6));
    local.push(StyledTextDiff::Item::insert(StringSlice(std::string("?"))));
    ASSERT_TRUE(apply_diff_to_container(d.doc, id, Diff{local}, remap).has_value());
    EXPECT_EQ(text.to_string(), "hé!?");

    // A diff longer than the text is refused.
    StyledTextDiff past_end;
    past_end.push(StyledTextDiff::Item::retain(10));
    past_end.push(StyledTextDiff::Item::del(1));
    const auto r = apply_diff_to_container(d.doc, id, Diff{past_end}, remap);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().as<KivoError::OutOfBound>(), nullptr);
    EXPECT_EQ(text.to_string(), "hé!?");
}

TEST(ApplyDiffBatch, EmptyBatchReadOnlyDocumentAndUnknownContainers) {
    AdDoc d;
    ContainerRemap remap;
    ASSERT_TRUE(d.doc._apply_diff(DiffBatch{}, remap, true).has_value());
    EXPECT_EQ(d.doc.get_pending_txn_len(), 0u);

    // Containers never seen are all reported, after the others were applied.
    const ContainerID never_a = ContainerID::new_normal(ID(60, 1), ContainerType::Map);
    const ContainerID never_b = ContainerID::new_normal(ID(61, 1), ContainerType::Counter);
    DiffBatch batch;
    batch.push(never_a, ad_map_diff({{"x", ValueOrHandler(ad_num(1))}}));
    batch.push(ad_root_map(), ad_map_diff({{"y", ValueOrHandler(ad_num(2))}}));
    batch.push(never_b, Diff{CounterDiff{1}});
    const auto r = d.doc._apply_diff(std::move(batch), remap, true);
    ASSERT_FALSE(r.has_value());
    const auto* nf = r.error().as<KivoError::ContainersNotFound>();
    ASSERT_NE(nf, nullptr);
    EXPECT_EQ(nf->get(), (std::vector<ContainerID>{never_a, never_b}));
    EXPECT_EQ(d.map().get("y"), ad_num(2));

    // A read-only detached document applies nothing.
    d.doc.commit();
    {
        auto [options, slot] = d.doc.commit_then_stop();
        slot.release();
    }
    d.doc.set_detached(true);
    DiffBatch more;
    more.push(ad_root_map(), ad_map_diff({{"z", ValueOrHandler(ad_num(3))}}));
    const auto refused = d.doc._apply_diff(std::move(more), remap, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "Edit is not allowed when the doc is in the detached mode.");
    EXPECT_FALSE(d.map().get("z"));
}

TEST(ApplyDiffBatch, UnreachableContainersAreSkippedOnlyWhenAsked) {
    AdDoc d;
    auto child = d.map().insert_container("c", MapHandler::new_detached());
    ASSERT_TRUE(child.has_value());
    const ContainerID cid = child->id();
    ASSERT_TRUE(d.map().delete_key("c").has_value());
    d.doc.commit();
    const auto batch = [&] {
        DiffBatch b;
        b.push(cid, ad_map_diff({{"x", ValueOrHandler(ad_num(1))}}));
        return b;
    };
    ContainerRemap remap;
    ASSERT_TRUE(d.doc._apply_diff(batch(), remap, true).has_value());
    EXPECT_EQ(d.doc.get_pending_txn_len(), 0u);
    // Not skipped, the diff reaches the deleted container, which refuses it.
    const auto r = d.doc._apply_diff(batch(), remap, false);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().as<KivoError::ContainerDeleted>(), nullptr);
}

TEST(ApplyDiffBatch, AHandlerErrorDoesNotStopTheLoopAndTheLastOneIsReturned) {
    AdDoc d;
    const ContainerID list = ContainerID::new_root("l", ContainerType::MovableList);
    ListDiff too_long;
    too_long.retain(3);
    ListDiff also_too_long;
    also_too_long.replace({}, 2);
    DiffBatch batch;
    batch.push(list, Diff{too_long});
    batch.push(ad_root_map(), ad_map_diff({{"after", ValueOrHandler(ad_num(1))}}));
    batch.push(ContainerID::new_root("l2", ContainerType::MovableList), Diff{also_too_long});
    ContainerRemap remap;
    const auto r = d.doc._apply_diff(std::move(batch), remap, true);
    ASSERT_FALSE(r.has_value());
    const auto* e = r.error().as<KivoError::OutOfBound>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pos, 2u);
    EXPECT_EQ(d.map().get("after"), ad_num(1));
}

} // namespace
} // namespace kivo
