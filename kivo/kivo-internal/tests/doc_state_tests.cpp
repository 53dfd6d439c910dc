#include "kivo-internal/state/doc_state.h"

#include "kivo-internal/tests/panic_test_support.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

struct StateFixture {
    SharedArena arena;
    Configure conf = Configure::default_config();
    SharedPeer peer = std::make_shared<std::atomic<PeerID>>(1);
    DocState state{peer, arena, conf, {}};

    ContainerIdx root(std::string_view name, ContainerType type) {
        return arena.register_container(ContainerID::new_root(name, type));
    }
    ContainerIdx child(ContainerID id, ContainerIdx parent) {
        const ContainerIdx idx = arena.register_container(id);
        arena.set_parent(idx, parent);
        return idx;
    }
    std::expected<void, KivoError> set(ContainerIdx map, std::string_view key, std::optional<KivoValue> value,
                                       Lamport lamport = 0) {
        RawOp raw{RawOpContent(MapSet{InternalString(key), std::move(value)}), ID(1, Counter(lamport)),
                  lamport, map};
        Op op = arena.inner_convert_op(raw.content, raw.id.counter, map);
        return state.apply_local_op(raw, op);
    }
};

std::shared_ptr<const InternalDiff> map_diff(std::string_view key, KivoValue value, IdLp idlp) {
    auto d = std::make_shared<MapInternalDiff>();
    d->updated.emplace(InternalString(key), MapValue{std::move(value), idlp});
    return d;
}

ContainerStateDiff raw(ContainerIdx idx, std::shared_ptr<const InternalDiff> d) {
    return ContainerStateDiff{std::move(d), idx, false, DiffMode::Import};
}

TEST(DocState, RecordedImportListsParentBeforeNewChildrenWithTheirWholeState) {
    StateFixture f;
    const ContainerIdx r = f.root("r", ContainerType::Map);
    const ContainerID x = ContainerID::new_normal(ID(2, 0), ContainerType::Map);
    const ContainerID c = ContainerID::new_normal(ID(2, 1), ContainerType::Counter);
    const ContainerIdx xi = f.child(x, r);
    const ContainerIdx ci = f.child(c, xi);
    f.state.start_recording();
    DocStateDiff batch{Frontiers(ID(2, 2)), {}, InternalString("sync"), EventTriggerKind::Import};
    // Given deepest first: the state sorts by depth.
    batch.diffs.push_back(raw(ci, std::make_shared<CounterInternalDiff>(3.0)));
    batch.diffs.push_back(raw(xi, map_diff("n", KivoValue(c), IdLp(2, 1))));
    batch.diffs.push_back(raw(r, map_diff("x", KivoValue(x), IdLp(2, 0))));
    f.state.apply_diff(std::move(batch), DiffMode::Import);
    EXPECT_EQ(f.state.frontiers(), Frontiers(ID(2, 2)));

    auto events = f.state.take_events();
    ASSERT_EQ(events.size(), 1u);
    const DocDiff& e = events[0];
    EXPECT_EQ(e.origin, InternalString("sync"));
    EXPECT_EQ(e.by, EventTriggerKind::Import);
    ASSERT_EQ(e.diffs.size(), 3u);
    EXPECT_EQ(e.diffs[0].idx, r);
    EXPECT_EQ(e.diffs[1].idx, xi);
    EXPECT_EQ(e.diffs[2].idx, ci);
    EXPECT_EQ(std::get<CounterDiff>(e.diffs[2].diff.v).increment, 3.0);
    ASSERT_EQ(e.diffs[2].path.size(), 3u);
    EXPECT_EQ(e.diffs[2].path[0].first, ContainerID::new_root("r", ContainerType::Map));
    EXPECT_EQ(e.diffs[2].path[2].second, event::Index(event::Index::Key{InternalString("n")}));
    EXPECT_TRUE(f.state.take_events().empty());

    EXPECT_EQ(f.state.get_deep_value(),
              KivoValue::map({{"r", KivoValue::map({{"x", KivoValue::map({{"n", KivoValue(3.0)}})}})}}));
}

TEST(DocState, NotRecordingChangesTheStateAndRecordsNothing) {
    StateFixture f;
    const ContainerIdx r = f.root("r", ContainerType::Map);
    DocStateDiff batch{Frontiers(ID(2, 0)),
                       {raw(r, map_diff("k", KivoValue("v"), IdLp(2, 0)))},
                       InternalString(),
                       EventTriggerKind::Import};
    f.state.apply_diff(std::move(batch), DiffMode::Import);
    EXPECT_EQ(f.state.get_container_value(r), KivoValue::map({{"k", KivoValue("v")}}));
    EXPECT_TRUE(f.state.take_events().empty());
}

TEST(DocState, EventsSplitByOriginAndNegligibleCounterDiffsAreDropped) {
    StateFixture f;
    const ContainerIdx r = f.root("r", ContainerType::Map);
    const ContainerIdx n = f.root("n", ContainerType::Counter);
    f.state.start_recording();
    auto import = [&](std::string_view origin, ContainerStateDiff d, Counter ctr) {
        f.state.apply_diff(
            DocStateDiff{
                Frontiers(ID(2, ctr)), {std::move(d)}, InternalString(origin), EventTriggerKind::Import},
            DiffMode::Import);
    };
    import("a", raw(r, map_diff("k", KivoValue(std::int64_t(1)), IdLp(2, 0))), 0);
    import("a", raw(r, map_diff("j", KivoValue(std::int64_t(2)), IdLp(2, 1))), 1);
    import("b", raw(n, std::make_shared<CounterInternalDiff>(1e-17)), 2);
    import("b", raw(n, std::make_shared<CounterInternalDiff>(0.0)), 3);
    auto events = f.state.take_events();
    ASSERT_EQ(events.size(), 1u); // the "b" batches had nothing left to tell
    ASSERT_EQ(events[0].diffs.size(), 1u);
    EXPECT_EQ(std::get<ResolvedMapDelta>(events[0].diffs[0].diff.v).updated.size(), 2u);
    EXPECT_EQ(f.state.get_container_value(n), KivoValue(1e-17));

    import("c", raw(r, map_diff("k", KivoValue(std::int64_t(3)), IdLp(2, 4))), 4);
    import("d", raw(r, map_diff("k", KivoValue(std::int64_t(4)), IdLp(2, 5))), 5);
    EXPECT_EQ(f.state.take_events().size(), 2u);
}

TEST(DocState, ContainerUnknownToTheArenaIsSkipped) {
    StateFixture f;
    const ContainerIdx dangling =
        f.arena.register_container(ContainerID::new_normal(ID(9, 9), ContainerType::Map));
    f.arena.set_parent_resolver([](const ContainerID&) { return std::nullopt; });
    DocStateDiff batch{Frontiers(ID(9, 9)),
                       {raw(dangling, map_diff("k", KivoValue(1.0), IdLp(9, 9)))},
                       InternalString(),
                       EventTriggerKind::Import};
    EXPECT_NO_THROW(f.state.apply_diff(std::move(batch), DiffMode::Import));
    EXPECT_EQ(f.state.frontiers(), Frontiers(ID(9, 9)));
}

TEST(DocState, InvariantBreachesStopWithTheirTexts) {
    StateFixture f;
    f.state.start_txn(InternalString(), EventTriggerKind::Local);
    EXPECT_EQ(test::panic_text([&] { f.state.apply_diff(DocStateDiff{}, DiffMode::Import); }),
              "apply_diff should not be called in a transaction");
    f.state.commit_txn(Frontiers(), std::nullopt);
    f.state.start_recording();
    const ContainerIdx r = f.root("r", ContainerType::Map);
    f.state.record_diff(
        DocStateDiff{Frontiers(), {raw(r, nullptr)}, InternalString(), EventTriggerKind::Import});
    EXPECT_EQ(test::panic_text([&] {
                  f.state.record_diff(DocStateDiff{
                      Frontiers(), {raw(r, nullptr)}, InternalString(), EventTriggerKind::Checkout});
              }),
              "should call pre_txn before record_diff");
}

TEST(DocState, OverwrittenChildIsDeletedAndSoIsWhatLiesBelowIt) {
    StateFixture f;
    const ContainerIdx r = f.root("r", ContainerType::Map);
    const ContainerID x = ContainerID::new_normal(ID(1, 0), ContainerType::Map);
    const ContainerID y = ContainerID::new_normal(ID(1, 1), ContainerType::List);
    ASSERT_TRUE(f.set(r, "x", KivoValue(x), 0));
    const ContainerIdx xi = *f.arena.id_to_idx(x);
    ASSERT_TRUE(f.set(xi, "y", KivoValue(y), 1));
    const ContainerIdx yi = *f.arena.id_to_idx(y);
    EXPECT_FALSE(f.state.is_container_deleted(yi));
    ASSERT_TRUE(f.set(r, "x", KivoValue("plain"), 2));
    EXPECT_TRUE(f.state.is_container_deleted(yi));
    EXPECT_TRUE(f.state.is_container_deleted(xi));
    EXPECT_FALSE(f.state.is_container_deleted(r));
    EXPECT_FALSE(f.state.is_container_attached(y));
    EXPECT_FALSE(f.state.get_path(yi).has_value());
    const ContainerIdx orphan =
        f.arena.register_container(ContainerID::new_normal(ID(5, 5), ContainerType::Map));
    f.arena.set_parent_resolver([](const ContainerID&) { return std::nullopt; });
    EXPECT_TRUE(f.state.is_container_deleted(orphan));
}

TEST(DocState, DeepValuesHideEmptyRootsAsConfigured) {
    StateFixture f;
    const ContainerIdx m = f.root("m", ContainerType::Map);
    const ContainerIdx e = f.root("e", ContainerType::Map);
    (void)f.state.state_mut(e);
    const ContainerID t = ContainerID::new_normal(ID(1, 0), ContainerType::Text);
    ASSERT_TRUE(f.set(m, "t", KivoValue(t)));
    EXPECT_EQ(f.state.get_deep_value(),
              KivoValue::map({{"m", KivoValue::map({{"t", KivoValue(std::string())}})},
                              {"e", KivoValue(KivoMapValue::Map{})}}));
    f.conf.set_hide_empty_root_containers(true);
    EXPECT_EQ(f.state.get_deep_value(),
              KivoValue::map({{"m", KivoValue::map({{"t", KivoValue(std::string())}})}}));
    f.conf.set_hide_empty_root_containers(false);
    f.conf.add_deleted_root(ContainerID::new_root("e", ContainerType::Map));
    f.conf.add_deleted_root(ContainerID::new_root("m", ContainerType::Map));
    EXPECT_EQ(f.state.get_deep_value(),
              KivoValue::map({{"m", KivoValue::map({{"t", KivoValue(std::string())}})}}));

    // A container without state has its default value, without "cid".
    const KivoValue bare = f.state.get_deep_value_with_id();
    EXPECT_EQ(*bare.as_map()->find("m")->as_map()->find("value")->as_map()->find("t"),
              KivoValue(std::string()));
    (void)f.state.state_mut(*f.arena.id_to_idx(t));
    const KivoValue with_id = f.state.get_deep_value_with_id();
    const KivoValue* mv = with_id.as_map()->find("m");
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(*mv->as_map()->find("cid"), KivoValue("idx:0, id:cid:root-m:Map"));
    const KivoValue* inner = mv->as_map()->find("value")->as_map()->find("t");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(*inner->as_map()->find("cid"), KivoValue("idx:2, id:" + t.to_string()));

    auto path = f.state.get_path(*f.arena.id_to_idx(t));
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(path->size(), 2u);
    EXPECT_EQ((*path)[0].first, ContainerID::new_root("m", ContainerType::Map));
    EXPECT_EQ((*path)[1].first, t);
    EXPECT_EQ(f.state.get_all_alive_containers().size(), 3u);
}

TEST(DocState, SnapshotImportIsRefusedOnceTheStateHoldsSomething) {
    StateFixture f;
    EXPECT_TRUE(f.state.check_can_import_snapshot().has_value());
    f.state.start_txn(InternalString(), EventTriggerKind::Local);
    EXPECT_EQ(f.state.check_can_import_snapshot().error().to_string(), "Decode error: (State is in txn)");
    ASSERT_TRUE(f.set(f.root("m", ContainerType::Map), "k", KivoValue(1.0)));
    f.state.commit_txn(Frontiers(ID(1, 0)), std::nullopt);
    EXPECT_EQ(f.state.check_can_import_snapshot().error().to_string(),
              "Decode error: (State is not empty, cannot import snapshot directly)");
}

TEST(DocState, ForkHasANewPeerAndTheSameValuesAndSameCheckFindsExtraStates) {
    StateFixture f;
    const ContainerIdx m = f.root("m", ContainerType::Map);
    ASSERT_TRUE(f.set(m, "k", KivoValue("v")));
    f.state.set_frontiers(Frontiers(ID(1, 0)));
    SharedArena arena2 = f.arena.fork();
    auto forked = f.state.fork_with_new_peer_id({}, arena2, f.conf.fork());
    ASSERT_TRUE(forked.has_value());
    DocState& g = **forked;
    EXPECT_NE(g.peer(), f.state.peer());
    EXPECT_EQ(g.frontiers(), f.state.frontiers());
    EXPECT_EQ(g.get_deep_value(), f.state.get_deep_value());
    EXPECT_NO_THROW(f.state.check_is_the_same(g));
    // A container that holds nothing is the same as one never created.
    (void)g.state_mut(arena2.register_container(ContainerID::new_root("empty", ContainerType::List)));
    EXPECT_NO_THROW(f.state.check_is_the_same(g));
    const ContainerIdx extra = arena2.register_container(ContainerID::new_root("extra", ContainerType::Map));
    RawOp raw{RawOpContent(MapSet{InternalString("k"), KivoValue(1.0)}), ID(1, 1), 1, extra};
    ASSERT_TRUE(g.apply_local_op(raw, arena2.inner_convert_op(raw.content, 1, extra)).has_value());
    EXPECT_TRUE(
        test::panic_text([&] { f.state.check_is_the_same(g); }).starts_with("other has more states "));
}

} // namespace
} // namespace kivo
