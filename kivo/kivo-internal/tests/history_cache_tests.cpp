#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/tests/diff_calc_history.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using test::OpLogHistory;

InnerContent cache_map_set(const std::string& key, std::optional<KivoValue> value) {
    return InnerContent{MapSet{InternalString(key), std::move(value)}};
}

std::unordered_map<InternalString, MapValue> latest_at(const OpLog& oplog, ContainerIdx c,
                                                       const VersionVector& vv) {
    std::unordered_map<InternalString, MapValue> out;
    with_container_history_cache(oplog, [&](ContainerHistoryCache& cache) {
        out = cache.get_checkout_index(oplog).map.get_container_latest_op_at_vv(c, vv, oplog);
    });
    return out;
}

TEST(HistoryCache, MapWinnersAtVersions) {
    OpLogHistory h;
    const ContainerIdx m = h.root("m", ContainerType::Map);
    const ContainerIdx other = h.root("o", ContainerType::Map);
    // Lamport 0 for both: peer 2 wins where both are visible.
    h.commit(2, {{m, cache_map_set("k", KivoValue("two"))}, {other, cache_map_set("k", KivoValue("other"))}});
    h.commit(1, {{m, cache_map_set("k", KivoValue("one"))}, {m, cache_map_set("gone", KivoValue(true))}});
    h.commit(1, {{m, cache_map_set("gone", std::nullopt)}});
    EXPECT_FALSE(h.oplog.has_history_cache());

    const auto all = latest_at(h.oplog, m, h.oplog.vv());
    EXPECT_TRUE(h.oplog.has_history_cache());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(InternalString("k")), (MapValue{KivoValue("two"), IdLp(2, 0)}));
    EXPECT_EQ(all.at(InternalString("gone")), (MapValue{std::nullopt, IdLp(1, 2)}));

    const auto peer_one = latest_at(h.oplog, m, VersionVector{{1, 2}});
    ASSERT_EQ(peer_one.size(), 2u);
    EXPECT_EQ(peer_one.at(InternalString("k")).value, KivoValue("one"));
    EXPECT_EQ(peer_one.at(InternalString("gone")).value, KivoValue(true));
    // A key whose every write lies outside the version is absent.
    const auto peer_two = latest_at(h.oplog, m, VersionVector{{2, 1}});
    ASSERT_EQ(peer_two.size(), 1u);
    EXPECT_EQ(peer_two.at(InternalString("k")).value, KivoValue("two"));
    EXPECT_TRUE(latest_at(h.oplog, m, VersionVector{}).empty());
    EXPECT_EQ(latest_at(h.oplog, other, h.oplog.vv()).size(), 1u);
}

TEST(HistoryCache, BuiltOnceThenKeptCurrentAndFreed) {
    OpLogHistory h;
    const ContainerIdx m = h.root("m", ContainerType::Map);
    const ContainerIdx tree = h.root("t", ContainerType::Tree);
    h.commit(1, {{m, cache_map_set("a", KivoValue(std::int64_t(1)))},
                 {tree, InnerContent{std::make_shared<const TreeOp>(
                            TreeOp{TreeOp::Kind::Create, TreeID(1, 1), std::nullopt, {0x80}})}}});
    std::size_t entries = 0;
    with_container_history_cache(h.oplog, [&](ContainerHistoryCache& cache) {
        EXPECT_FALSE(cache.has_checkout_index());
        entries = cache.get_checkout_index(h.oplog).map.size();
        EXPECT_TRUE(cache.has_importing_cache());
        // A second call builds nothing again.
        EXPECT_EQ(cache.get_checkout_index(h.oplog).map.size(), entries);
        EXPECT_EQ(cache.get_importing_entry(tree, h.oplog)->ops.ops.size(), 1u);
    });
    EXPECT_EQ(entries, 1u);
    // Changes that arrive later are recorded as they are inserted.
    h.commit(1, {{m, cache_map_set("a", KivoValue(std::int64_t(2)))}});
    h.commit(2, {{tree, InnerContent{std::make_shared<const TreeOp>(
                            TreeOp{TreeOp::Kind::Delete, TreeID(1, 1), std::nullopt, {}})}}});
    with_container_history_cache(h.oplog, [&](ContainerHistoryCache& cache) {
        EXPECT_EQ(cache.get_checkout_index(h.oplog).map.size(), 2u);
        auto entry = cache.get_importing_entry(tree, h.oplog);
        std::lock_guard lock(entry->mutex);
        ASSERT_EQ(entry->ops.ops.size(), 2u);
        // By Lamport time first: peer 2's delete came at Lamport 0.
        EXPECT_EQ(entry->ops.ops.begin()->first, (TreeMoveKey{0, 2}));
        EXPECT_EQ(entry->ops.ops.begin()->second.second, 0);
        EXPECT_EQ(entry->ops.ops.rbegin()->second.second, 1);
        // A container without tree ops gets an empty entry.
        EXPECT_TRUE(cache.get_importing_entry(h.root("t2", ContainerType::Tree), h.oplog)->ops.ops.empty());
    });
    EXPECT_EQ(latest_at(h.oplog, m, h.oplog.vv()).at(InternalString("a")).value, KivoValue(std::int64_t(2)));
    h.oplog.free_history_cache();
    EXPECT_FALSE(h.oplog.has_history_cache());
    EXPECT_EQ(latest_at(h.oplog, m, VersionVector{{1, 1}}).at(InternalString("a")).value,
              KivoValue(std::int64_t(1)));
}

TEST(HistoryCache, MovableListPositionsAndValuesAtVersions) {
    OpLogHistory h;
    const ContainerIdx list = h.root("l", ContainerType::MovableList);
    const auto [start, end] =
        h.oplog.arena().alloc_values(std::vector<KivoValue>{KivoValue("a"), KivoValue("b")});
    // Peer 1 inserts two elements at Lamport 0 and 1.
    h.commit(1, {{list, InnerContent{InnerListOp{
                            InnerListOp::Insert{SliceRange{std::uint32_t(start), std::uint32_t(end)}, 0}}}}});
    const IdLp b(1, 1);
    const VersionVector inserted = h.oplog.vv();
    h.commit(1, {{list, InnerContent{InnerListOp{InnerListOp::Move{1, b, 0}}}}});
    const VersionVector moved = h.oplog.vv();
    h.commit(1, {{list, InnerContent{InnerListOp{InnerListOp::Set{b, KivoValue("B")}}}}});
    h.commit(1, {{list, InnerContent{InnerListOp{InnerListOp::Move{0, b, 1}}}}});
    const VersionVector all = h.oplog.vv();

    with_container_history_cache(h.oplog, [&](ContainerHistoryCache& cache) {
        const MovableListHistoryCache& ml = cache.get_checkout_index(h.oplog).movable_list;
        EXPECT_EQ(ml.moves(), 2u);
        EXPECT_EQ(ml.sets(), 1u);
        constexpr Lamport no_limit = std::numeric_limits<Lamport>::max();
        EXPECT_EQ(ml.last_pos(b, all, no_limit, h.oplog), IdFull(1, 4, 4));
        // Moved after the version: the earlier move, or the insert.
        EXPECT_EQ(ml.last_pos(b, moved, no_limit, h.oplog), IdFull(1, 2, 2));
        EXPECT_EQ(ml.last_pos(b, inserted, no_limit, h.oplog), IdFull(1, 1, 1));
        EXPECT_EQ(ml.last_pos(b, all, 3, h.oplog), IdFull(1, 2, 2));
        EXPECT_EQ(ml.last_pos(b, VersionVector{{1, 1}}, no_limit, h.oplog), std::nullopt);

        auto value = ml.last_value(b, all, no_limit, h.oplog);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->value, KivoValue("B"));
        EXPECT_EQ(value->setter, IdLp(1, 3));
        value = ml.last_value(b, moved, no_limit, h.oplog);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->value, KivoValue("b"));
        EXPECT_EQ(value->setter, IdLp(1, 1));
        EXPECT_EQ(ml.last_value(IdLp(1, 0), all, no_limit, h.oplog)->value, KivoValue("a"));
        EXPECT_EQ(ml.last_value(b, VersionVector{}, no_limit, h.oplog), std::nullopt);
        // An element the op log never saw inserted is a broken invariant.
        EXPECT_THROW((void)ml.last_pos(IdLp(9, 0), all, no_limit, h.oplog), InternalError);
    });
}

} // namespace
} // namespace kivo
