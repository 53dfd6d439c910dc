// The object API's values, version objects, handles, subscriptions,
// configuration, undo, trees and ephemeral store.

#include "ffi_test_support.h"

#include "kivo-ffi/ephemeral_store.h"
#include "kivo-ffi/undo_manager.h"

#include <cmath>
#include <cstring>

namespace kivo::ffi::test {
namespace {

TEST(FfiValues, ValuesRoundTripCaseForCase) {
    const std::vector<KivoValue> cases = {
        KivoValue(),
        KivoValue(true),
        KivoValue(-2.5),
        KivoValue(std::int64_t{-7}),
        KivoValue(KivoValue::Binary{0, 255}),
        KivoValue("\xF0\x9F\xAA\x81:cid:root-x:Map"), // looks like a container, stays a String
        KivoValue(KivoValue::List{KivoValue(1), KivoValue(KivoValue::Map{{"", KivoValue("empty key")}}),
                                  KivoValue(KivoValue::List{KivoValue("deep")})}),
        KivoValue(ContainerID::root("a-name-longer-than-seven", ContainerType::Text)),
        KivoValue(ContainerID::Normal{3, 4, ContainerType::Unknown(200)}),
    };
    for (const KivoValue& v : cases) {
        SCOPED_TRACE(testing::PrintToString(v));
        const kivo::KivoValue engine = v.to_kivo();
        EXPECT_EQ(static_cast<int>(engine.kind()), static_cast<int>(v.kind()));
        EXPECT_EQ(KivoValue::from(engine), v);
    }
    const double nan = std::nan("7");
    const kivo::KivoValue engine_nan = KivoValue(nan).to_kivo();
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    std::memcpy(&in, &nan, 8);
    std::memcpy(&out, engine_nan.as_double(), 8);
    EXPECT_EQ(in, out);

    EXPECT_EQ(Index(Index::Seq{4294967295u}).to_kivo().as_seq()->pos, 4294967295u);
    EXPECT_TRUE(to_kivo_path({}).empty());
    const ContainerID seven = ContainerID::root("1234567", ContainerType::Map);
    const ContainerID eight = ContainerID::root("12345678", ContainerType::Map);
    EXPECT_EQ(ContainerID::from(seven.to_kivo()), seven);
    EXPECT_EQ(eight.to_kivo(), kivo::ContainerID::new_root("12345678", ContainerType::Map));
    EXPECT_EQ(RootName("c").as_container_id(ContainerType::Counter),
              ContainerID::root("c", ContainerType::Counter));
    EXPECT_EQ(eight.as_container_id(ContainerType::Text), eight);

    UndoItemMeta meta{KivoValue("v"), {}};
    const UndoItemMeta back = UndoItemMeta::from(meta.to_kivo());
    EXPECT_EQ(back.value, meta.value);
    EXPECT_TRUE(back.cursors.empty());
    const kivo::Cursor engine_cursor{ID(1, 2), kivo::ContainerID::new_root("t", ContainerType::Text),
                                     Side::Left, 5};
    meta.cursors.push_back(CursorWithPos{Cursor::make(engine_cursor), AbsolutePosition{7, Side::Right}});
    const kivo::UndoItemMeta engine_meta = meta.to_kivo();
    ASSERT_EQ(engine_meta.cursors.size(), 1u);
    EXPECT_EQ(engine_meta.cursors.front().cursor, engine_cursor);
    EXPECT_EQ(engine_meta.cursors.front().pos.pos, 7u);
    const UndoItemMeta round = UndoItemMeta::from(engine_meta);
    EXPECT_EQ(round.cursors.front().cursor->to_kivo(), engine_cursor);
    EXPECT_EQ(round.cursors.front().pos, (AbsolutePosition{7, Side::Right}));
    EXPECT_EQ(ok(Cursor::decode(round.cursors.front().cursor->encode()))->to_kivo(), engine_cursor);

    CommitOptions none;
    none.immediateRenew = false;
    const kivo::CommitOptions engine = none.to_kivo();
    EXPECT_FALSE(engine.origin || engine.timestamp || engine.commit_msg || engine.immediate_renew);
}

TEST(FfiValues, TreeDiffItemsRefuseBadFractionalIndexes) {
    TreeDiffItem item{TreeID(1, 2), {TreeExternalDiff::Create{TreeParentId::root(), 4294967295u, "80FF"}}};
    const auto engine = ok(item.to_kivo());
    EXPECT_EQ(engine.index, 4294967295u);
    EXPECT_EQ(engine.position, (std::vector<std::uint8_t>{0x80, 0xFF}));
    EXPECT_EQ(std::get<TreeExternalDiff::Create>(TreeDiffItem::from(engine).action.v).fractional_index,
              "80FF");
    for (const char* bad : {"8", "ZZ", "80F"}) {
        std::get<TreeExternalDiff::Create>(item.action.v).fractional_index = bad;
        EXPECT_FALSE(item.to_kivo().has_value()) << bad;
    }
}

TEST(FfiVersions, VersionVectorOperations) {
    VersionVector vv;
    vv.set_end(ID(1, 1));
    EXPECT_EQ(vv.get_last(1), std::optional<Counter>(0));
    vv.set_end(ID(1, 0));
    EXPECT_EQ(vv.get_last(1), std::nullopt);
    EXPECT_EQ(vv.get_last(9), std::nullopt);
    vv.set_last(ID(2, 0));
    EXPECT_EQ(vv.to_hashmap().at(2), 1);
    vv.set_last(ID(2, 9));
    EXPECT_FALSE(vv.try_update_last(ID(2, 3)));
    EXPECT_TRUE(vv.try_update_last(ID(2, 10)));
    EXPECT_TRUE(vv.try_update_last(ID(3, 0)));
    EXPECT_EQ(vv.to_hashmap(), (std::unordered_map<PeerID, Counter>{{2, 11}, {3, 1}}));

    VersionVector higher;
    higher.set_end(ID(2, 20));
    vv.extend_to_include_vv(higher);
    EXPECT_EQ(vv.to_hashmap().at(2), 20);
    higher.set_last(ID(2, 0)); // set_last may lower, extending never does
    vv.extend_to_include_vv(higher);
    EXPECT_EQ(vv.to_hashmap().at(2), 20);
    vv.merge(vv);
    EXPECT_EQ(vv.to_hashmap().at(2), 20);
    EXPECT_TRUE(vv.eq(vv));
    EXPECT_EQ(vv.partial_cmp(higher), std::optional<VvOrdering>(VvOrdering::Greater));

    EXPECT_EQ(VersionVector().encode(), (std::vector<std::uint8_t>{0}));
    const auto decoded = ok(VersionVector::decode(vv.encode()));
    EXPECT_TRUE(decoded->eq(vv));
    // A last counter below -1 leaves a negative end, which reads back too.
    VersionVector below;
    below.set_last(ID(4, -5));
    ASSERT_EQ(below.to_hashmap().at(4), -4);
    EXPECT_EQ(ok(VersionVector::decode(below.encode()))->to_hashmap(), below.to_hashmap());
    // A count of a million entries that ends after two.
    const std::vector<std::uint8_t> lying = {0xC0, 0x84, 0x3D, 0x01, 0x02, 0x02, 0x04};
    for (const std::vector<std::uint8_t>& bad : {std::vector<std::uint8_t>{}, lying}) {
        auto r = VersionVector::decode(bad);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().name, "DecodeVersionVectorError");
    }
}

TEST(FfiVersions, FrontiersAndRanges) {
    const auto f = Frontiers::from_ids({ID(2, 5), ID(1, 9)});
    EXPECT_EQ(f->encode(), (std::vector<std::uint8_t>{0x02, 0x01, 0x12, 0x02, 0x0A}));
    EXPECT_TRUE(ok(Frontiers::decode(f->encode()))->eq(*f));
    auto bad = Frontiers::decode(std::vector<std::uint8_t>{0x05});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().name, "DecodeError");
    EXPECT_NE(bad.error().message.find("Decode Frontiers error"), std::string::npos);
    EXPECT_FALSE(Frontiers::from_id(ID(1, 1))->is_empty());

    VersionRange range;
    range.insert(4, 3, 3);
    EXPECT_FALSE(range.is_empty());
    range.extends_to_include_id_span(IdSpan(5, CounterSpan(0, 4)));
    EXPECT_TRUE(range.contains_id(ID(5, 3)));
    EXPECT_FALSE(range.contains_id(ID(5, 4)));
    EXPECT_EQ(range.get(5), std::optional<CounterSpan>(CounterSpan(0, 4)));
    EXPECT_EQ(range.get_all_ranges().size(), 2u);
}

TEST(FfiHandles, MapChildrenAndDetachedHandles) {
    auto doc = new_doc(1);
    auto detached = KivoMap::new_();
    EXPECT_FALSE(detached->is_attached());
    EXPECT_EQ(ok(detached->doc()), nullptr);
    EXPECT_EQ(ok(detached->subscribe(std::make_shared<RecordingSubscriber>())), nullptr);
    EXPECT_EQ(std::get<ContainerID::Normal>(detached->id().v).peer, std::numeric_limits<PeerID>::max());

    auto root = ok(doc->get_map("root"));
    auto attached = ok(root->insert_map_container("child", *detached));
    EXPECT_TRUE(attached->is_attached());
    auto again = ok(detached->get_attached());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id(), attached->id());
    ASSERT_NE(ok(attached->doc()), nullptr);

    auto t1 = ok(root->get_or_create_text_container("note", KivoText()));
    ok(t1->insert(0, "kept"));
    auto t2 = ok(root->get_or_create_text_container("note", KivoText()));
    EXPECT_EQ(t1->id(), t2->id());
    EXPECT_EQ(ok(t2->to_string()), "kept");
    EXPECT_EQ(ok(root->keys()).size(), 2u);
    EXPECT_EQ(ok(root->len()), 2u);
    EXPECT_EQ(ok(root->get_last_editor("note")), std::optional<PeerID>(1));
}

TEST(FfiHandles, MovableListsAndListChildren) {
    auto doc = new_doc(1);
    auto list = ok(doc->get_movable_list("order"));
    for (const char* s : {"a", "b", "c"}) {
        ok(list->push(KivoValue(s)));
    }
    ok(list->mov(0, 2));
    ok(list->set(0, KivoValue("B")));
    EXPECT_EQ(ok(list->get_value()),
              KivoValue(KivoValue::List{KivoValue("B"), KivoValue("c"), KivoValue("a")}));
    EXPECT_EQ(ok(list->pop())->as_value(), std::optional<KivoValue>(KivoValue("a")));
    EXPECT_EQ(ok(list->len()), 2u);
    EXPECT_EQ(ok(list->get_creator_at(0)), std::optional<PeerID>(1));
    EXPECT_FALSE(list->mov(0, 5).has_value());

    auto plain = ok(doc->get_list("plain"));
    auto child = ok(plain->insert_container(0, KivoMap()));
    ok(child->insert("in", KivoValue(1)));
    const auto first = ok(plain->get(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->as_map(), nullptr);
    EXPECT_EQ(first->as_map()->id(), child->id());
    EXPECT_EQ(first->as_text(), nullptr);
    EXPECT_EQ(ok(plain->get(5)), nullptr);
}

TEST(FfiHandles, TextUnits) {
    auto doc = new_doc(1);
    auto text = ok(doc->get_text("t"));
    EXPECT_EQ(ok(text->to_string()), "");
    ok(text->insert(0, "h\xC3\xA9llo"));
    EXPECT_EQ(ok(text->len_unicode()), 5u);
    EXPECT_EQ(ok(text->len_utf8()), 6u);
    EXPECT_EQ(ok(text->len_utf16()), 5u);
    ok(text->push_str("\xF0\x9F\x98\x80"));
    EXPECT_EQ(ok(text->char_at(5)).size(), 4u);
    EXPECT_EQ(ok(text->splice(1, 3, "EL")), "\xC3\xA9ll");
    EXPECT_EQ(ok(text->splice_utf16(0, 1, "H")), "h");
    EXPECT_EQ(ok(text->slice(0, 3)), "HEL");
    EXPECT_FALSE(text->slice(2, 99).has_value());
    ok(text->mark(0, 2, "bold", KivoValue(true)));
    const auto delta = ok(text->to_delta());
    ASSERT_FALSE(delta.empty());
    const auto& insert = std::get<TextDelta::Insert>(delta.front().v);
    EXPECT_EQ(insert.insert, "HE");
    ASSERT_TRUE(insert.attributes.has_value());
    ok(text->update("HELLO", {}));
    EXPECT_EQ(ok(text->to_string()), "HELLO");
    auto cursor = ok(text->get_cursor(2, Side::Middle));
    ASSERT_NE(cursor, nullptr);
    ok(text->insert(0, ">>"));
    EXPECT_EQ(ok(doc->get_cursor_pos(*cursor)).current.pos, 4u);
    EXPECT_TRUE(ok(KivoText::new_()->subscribe(std::make_shared<RecordingSubscriber>())) == nullptr);
}

TEST(FfiSubscriptions, DeliveryLastsAsLongAsTheSubscription) {
    auto doc = new_doc(1);
    auto sub = std::make_shared<RecordingSubscriber>();
    std::weak_ptr<RecordingSubscriber> watch = sub;
    auto handle = ok(doc->subscribe_root(sub));
    sub.reset(); // the subscription keeps the subscriber
    ok(ok(doc->get_map("m"))->insert("a", KivoValue(1)));
    ok(doc->commit());
    ASSERT_FALSE(watch.expired());
    ASSERT_EQ(watch.lock()->events.size(), 1u);
    const DiffEvent& e = watch.lock()->events.front();
    EXPECT_EQ(e.triggered_by, EventTriggerKind::Local);
    ASSERT_EQ(e.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MapDelta>(e.events.front().diff.v));

    handle->unsubscribe();
    handle->unsubscribe(); // a second time does nothing
    ok(ok(doc->get_map("m"))->insert("b", KivoValue(2)));
    ok(doc->commit());
    EXPECT_TRUE(watch.expired());

    auto kept = std::make_shared<RecordingSubscriber>();
    auto detached = ok(doc->subscribe_root(kept));
    detached->detach();
    detached.reset();
    ok(ok(doc->get_map("m"))->insert("c", KivoValue(3)));
    ok(doc->commit());
    EXPECT_EQ(kept->events.size(), 1u);

    std::ostringstream text;
    text << *ok(doc->subscribe_root(kept));
    EXPECT_EQ(text.str(), "Subscription");
}

TEST(FfiSubscriptions, LocalUpdatesPreCommitAndContainers) {
    auto a = new_doc(1);
    struct Updates : LocalUpdateCallback {
        std::vector<Bytes> blobs;
        void on_local_update(const std::vector<std::uint8_t>& update) override { blobs.push_back(update); }
    };
    struct Message : PreCommitCallback {
        void on_pre_commit(const PreCommitCallbackPayload& p) override {
            p.modifier->set_message("from hook");
        }
    };
    auto updates = std::make_shared<Updates>();
    auto s1 = ok(a->subscribe_local_update(updates));
    auto s2 = ok(a->subscribe_pre_commit(std::make_shared<Message>()));
    auto text = ok(a->get_text("t"));
    auto container_events = std::make_shared<RecordingSubscriber>();
    auto s3 = ok(text->subscribe(container_events));
    ASSERT_NE(s3, nullptr);
    ok(text->insert(0, "abc"));
    ok(a->commit());
    ASSERT_EQ(updates->blobs.size(), 1u);
    EXPECT_EQ(ok(a->get_change(ID(1, 0)))->message, std::optional<std::string>("from hook"));
    ASSERT_EQ(container_events->events.size(), 1u);
    EXPECT_EQ(container_events->events.front().current_target, std::optional<ContainerID>(text->id()));

    auto b = new_doc(2);
    ok(b->import(updates->blobs.front()));
    EXPECT_EQ(ok(ok(b->get_text("t"))->to_string()), "abc");

    struct Paths : JsonPathSubscriber {
        void on_jsonpath_changed() override {}
    };
    EXPECT_FALSE(a->subscribe_jsonpath("not a query", std::make_shared<Paths>()).has_value());
}

TEST(FfiConfig, StyleTablesAndSettings) {
    EXPECT_EQ(StyleConfigMap::new_()->get("bold"), std::nullopt);
    auto preset = StyleConfigMap::default_rich_text_config();
    EXPECT_EQ(preset->get("bold"), std::optional<StyleConfig>(StyleConfig{ExpandType::After}));
    auto copy = preset->to_kivo();
    ok(preset->insert("bold", StyleConfig{ExpandType::Both}));
    ok(preset->insert("new", StyleConfig{ExpandType::Before}));
    EXPECT_EQ(preset->get("bold"), std::optional<StyleConfig>(StyleConfig{ExpandType::Both}));
    EXPECT_EQ(copy.get(kivo::InternalString("new")), std::nullopt);
    auto refused = preset->insert("a:b", StyleConfig{ExpandType::None});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "style key should not contain ':'");
    EXPECT_EQ(preset->get("a:b"), std::nullopt);

    auto doc = new_doc(1);
    auto config = doc->config();
    auto t1 = config->text_style_config();
    auto t2 = config->text_style_config();
    ok(t1->insert("shout", StyleConfig{ExpandType::None}));
    EXPECT_EQ(t2->get("shout"), std::optional<StyleConfig>(StyleConfig{ExpandType::None}));
    ok(doc->config_default_text_style(StyleConfig{ExpandType::Before}));
    EXPECT_EQ(t2->get("unlisted"), std::optional<StyleConfig>(StyleConfig{ExpandType::Before}));
    ok(doc->config_text_style(*StyleConfigMap::new_()));
    EXPECT_EQ(t1->get("bold"), std::nullopt);

    auto fork = ok(config->fork());
    fork->set_merge_interval(5);
    EXPECT_EQ(config->merge_interval(), 1000);
    EXPECT_EQ(fork->merge_interval(), 5);
    // Without recorded timestamps every commit carries 0: consecutive local
    // changes merge under any interval that is not negative.
    for (const char* s : {"a", "b"}) {
        ok(ok(doc->get_text("t"))->push_str(s));
        ok(doc->commit());
    }
    EXPECT_EQ(ok(doc->len_changes()), 1u);
    doc->set_record_timestamp(true);
    EXPECT_TRUE(config->record_timestamp());
}

TEST(FfiUndo, UndoRedoAndGroups) {
    auto doc = new_doc(1);
    auto undo = ok(UndoManager::new_(*doc));
    EXPECT_FALSE(ok(undo->can_undo()));
    EXPECT_EQ(ok(undo->undo_count()), 0u);
    EXPECT_FALSE(ok(undo->top_undo_meta()).has_value());
    EXPECT_FALSE(ok(undo->undo()));

    struct Push : OnPush {
        int calls = 0;
        UndoItemMeta on_push(UndoOrRedo, CounterSpan, const std::optional<DiffEvent>&) override {
            ++calls;
            return UndoItemMeta{KivoValue("pushed"), {}};
        }
    };
    auto push = std::make_shared<Push>();
    ok(undo->set_on_push(push));
    auto text = ok(doc->get_text("t"));
    ok(text->insert(0, "abc"));
    ok(doc->commit());
    EXPECT_TRUE(ok(undo->can_undo()));
    EXPECT_GE(push->calls, 1);
    EXPECT_EQ(ok(undo->top_undo_value()), std::optional<KivoValue>(KivoValue("pushed")));
    EXPECT_TRUE(ok(undo->undo()));
    EXPECT_EQ(ok(text->to_string()), "");
    EXPECT_TRUE(ok(undo->redo()));
    EXPECT_EQ(ok(text->to_string()), "abc");

    struct Pop : OnPop {
        std::vector<UndoItemMeta> popped;
        void on_pop(UndoOrRedo, CounterSpan, const UndoItemMeta& meta) override { popped.push_back(meta); }
    };
    auto pop = std::make_shared<Pop>();
    ok(undo->set_on_pop(pop));
    ok(text->insert(3, "d"));
    ok(doc->commit());
    EXPECT_TRUE(ok(undo->undo()));
    ASSERT_EQ(pop->popped.size(), 1u);
    EXPECT_EQ(pop->popped.front().value, KivoValue("pushed"));

    ok(undo->group_start());
    auto again = undo->group_start();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().name, "UndoGroupAlreadyStarted");
    ok(undo->group_end());
    std::weak_ptr<Push> watch = push;
    ok(undo->set_on_push(nullptr));
    push.reset();
    EXPECT_TRUE(watch.expired());
    ok(undo->set_max_undo_steps(0));
}

TEST(FfiTree, IndexOperationsNeedFractionalIndexes) {
    auto doc = new_doc(1);
    auto tree = ok(doc->get_tree("tree"));
    ok(tree->disable_fractional_index());
    const TreeID a = ok(tree->create(TreeParentId::root()));
    const TreeID b = ok(tree->create(TreeParentId::root()));
    const auto pending = ok(doc->get_pending_txn_len());
    auto refused = tree->create_at(TreeParentId::root(), 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().name, "TreeError");
    EXPECT_FALSE(tree->mov_before(a, b).has_value());
    EXPECT_EQ(ok(doc->get_pending_txn_len()), pending);

    ok(tree->enable_fractional_index(0));
    EXPECT_TRUE(ok(tree->is_fractional_index_enabled()));
    ok(tree->mov_after(a, b));
    EXPECT_EQ(ok(tree->roots()), (std::vector<TreeID>{b, a}));
    EXPECT_TRUE(ok(tree->fractional_index(a)).has_value());
    ok(ok(tree->get_meta(a))->insert("name", KivoValue("A")));
    EXPECT_EQ(ok(tree->children_num(TreeParentId::root())), std::optional<std::uint32_t>(2));

    auto missing = tree->parent(TreeID(77, 7));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message.find("doesn't exist"), std::string::npos);

    auto detached = KivoTree::new_();
    EXPECT_EQ(ok(detached->subscribe(std::make_shared<RecordingSubscriber>())), nullptr);
    EXPECT_FALSE(ok(detached->is_fractional_index_enabled()));
    EXPECT_FALSE(detached->create_at(TreeParentId::root(), 0).has_value());
}

TEST(FfiEphemeral, EventsEncodingAndBadBytes) {
    auto store = ok(EphemeralStore::new_(30000));
    struct Events : EphemeralSubscriber {
        std::vector<EphemeralStoreEvent> seen;
        void on_ephemeral_event(const EphemeralStoreEvent& e) override { seen.push_back(e); }
    };
    struct Bytes : LocalEphemeralListener {
        int calls = 0;
        void on_ephemeral_update(const std::vector<std::uint8_t>&) override { ++calls; }
    };
    auto events = std::make_shared<Events>();
    auto bytes = std::make_shared<Bytes>();
    auto s1 = ok(store->subscribe(events));
    auto s2 = ok(store->subscribe_local_update(bytes));
    ok(store->set("cursor", KivoValue(3)));
    ok(store->set("cursor", KivoValue(4)));
    ok(store->delete_("cursor"));
    ok(store->delete_("never"));
    ASSERT_EQ(events->seen.size(), 3u);
    EXPECT_EQ(events->seen[0].added, std::vector<std::string>{"cursor"});
    EXPECT_EQ(events->seen[1].updated, std::vector<std::string>{"cursor"});
    EXPECT_EQ(events->seen[2].removed, std::vector<std::string>{"cursor"});
    EXPECT_EQ(bytes->calls, 4);

    auto other = ok(EphemeralStore::new_(30000));
    ok(store->set("name", KivoValue("ann")));
    ok(other->apply(ok(store->encode_all())));
    EXPECT_EQ(ok(other->get("name")), std::optional<KivoValue>(KivoValue("ann")));
    auto bad = other->apply(std::vector<std::uint8_t>{0x05, 0xFF});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().name, "DecodeError");
    EXPECT_EQ(ok(other->get("name")), std::optional<KivoValue>(KivoValue("ann")));
    ok(store->remove_outdated());
    EXPECT_EQ(events->seen.back().by, EphemeralEventTrigger::Timeout);
}

struct StepClock : kivo::WallClock {
    std::int64_t now = 1'000'000;
    std::int64_t now_ms() const override { return now; }
};

TEST(FfiEphemeral, ExpiryAtTheTimeout) {
    auto clock = std::make_shared<StepClock>();
    EphemeralStore store(kivo::EphemeralStore(1000, clock));
    struct Events : EphemeralSubscriber {
        std::vector<EphemeralStoreEvent> seen;
        void on_ephemeral_event(const EphemeralStoreEvent& e) override { seen.push_back(e); }
    };
    auto events = std::make_shared<Events>();
    auto sub = ok(store.subscribe(events));
    ok(store.set("old", KivoValue(1)));
    ok(store.set("old-empty", KivoValue(0)));
    ok(store.delete_("old-empty"));
    clock->now += 1;
    ok(store.set("edge", KivoValue(2)));
    clock->now += 1000; // "old" and the empty entry are 1001 ms old, "edge" exactly 1000
    EXPECT_EQ(ok(store.encode_all()), ok(store.encode("edge")));
    events->seen.clear();
    ok(store.remove_outdated());
    ASSERT_EQ(events->seen.size(), 1u);
    EXPECT_EQ(events->seen.front().by, EphemeralEventTrigger::Timeout);
    EXPECT_EQ(events->seen.front().removed, std::vector<std::string>{"old"});
    EXPECT_EQ(ok(store.keys()), (std::vector<std::string>{"edge"}));
    ok(store.remove_outdated()); // nothing expires: still an event, with empty lists
    EXPECT_EQ(events->seen.size(), 2u);
    EXPECT_TRUE(events->seen.back().removed.empty());
}

} // namespace
} // namespace kivo::ffi::test
