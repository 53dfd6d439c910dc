#include "kivo-internal/diff_calc/calculators.h"
#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/diff_calc/map_diff_calc.h"
#include "kivo-internal/state/map_state.h"
#include "kivo-internal/tests/diff_calc_history.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {

using test::HistoryVersion;
using test::OpLogHistory;

InnerContent map_set(const std::string& key, std::optional<KivoValue> value) {
    return InnerContent{MapSet{InternalString(key), std::move(value)}};
}

// What a key shows: absent, deleted (a tombstone), or a value.
using Visible = std::map<std::string, std::optional<KivoValue>>;

// The winner of every key of the container at vv: the write with the
// greatest (Lamport, peer).
std::map<std::string, MapValue> map_winners(const OpLogHistory& h, ContainerIdx c, const VersionVector& vv) {
    std::map<std::string, MapValue> out;
    for (const test::CommittedOp* op : h.ops_at(vv)) {
        const auto* set = std::get_if<MapSet>(&op->op.content.v);
        if (op->op.container != c || !set) {
            continue;
        }
        const MapValue candidate{set->value, IdLp(op->id.peer, op->lamport)};
        auto [it, inserted] = out.try_emplace(std::string(set->key.as_str()), candidate);
        if (!inserted && it->second.idlp < candidate.idlp) {
            it->second = candidate;
        }
    }
    return out;
}

MapState map_state_at(const OpLogHistory& h, ContainerIdx c, const VersionVector& vv) {
    MapState state(c);
    for (const auto& [key, value] : map_winners(h, c, vv)) {
        state.insert(InternalString(key), value);
    }
    return state;
}

Visible visible(const MapState& state) {
    Visible out;
    for (const auto& [key, entry] : state.entries()) {
        out.emplace(std::string(key.as_str()), entry.value);
    }
    return out;
}

const ContainerDiffResult* result_for(const std::vector<ContainerDiffResult>& results, ContainerIdx idx) {
    auto it = std::find_if(results.begin(), results.end(),
                           [&](const ContainerDiffResult& r) { return r.idx == idx; });
    return it == results.end() ? nullptr : &*it;
}

const MapInternalDiff& map_diff(const std::vector<ContainerDiffResult>& results, ContainerIdx idx) {
    const ContainerDiffResult* r = result_for(results, idx);
    if (!r || !r->diff) {
        throw std::runtime_error("no map diff for the container");
    }
    return dynamic_cast<const MapInternalDiff&>(*r->diff);
}

// Checks that the diff from a to b, applied to each map's state at a, gives
// its state at b.
void expect_diff_moves_maps(const OpLogHistory& h, const std::vector<ContainerIdx>& maps,
                            const std::vector<ContainerDiffResult>& results, const HistoryVersion& a,
                            const HistoryVersion& b) {
    for (ContainerIdx c : maps) {
        MapState state = map_state_at(h, c, a.vv);
        if (const ContainerDiffResult* r = result_for(results, c); r && r->diff) {
            state.apply_diff(*r->diff, DiffApplyContext{DocRef{}, r->diff_mode});
        }
        EXPECT_EQ(visible(state), visible(map_state_at(h, c, b.vv)));
    }
}

TEST(MapDiffCalculator, RandomHistoriesMoveEveryVersionToEveryOther) {
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        OpLogHistory h;
        const std::vector<ContainerIdx> maps = {h.root("a", ContainerType::Map),
                                                h.root("b", ContainerType::Map)};
        std::vector<HistoryVersion> versions{HistoryVersion{}};
        const std::vector<std::string> keys = {"k1", "k2", "k3", "k4"};
        for (int step = 0; step < 50; ++step) {
            const PeerID peer = 1 + rng() % 3;
            if (rng() % 3 == 0) {
                h.merge_view(peer, 1 + rng() % 3);
            }
            std::vector<std::pair<ContainerIdx, InnerContent>> contents;
            const int n = 1 + int(rng() % 3);
            for (int i = 0; i < n; ++i) {
                std::optional<KivoValue> value;
                switch (rng() % 6) {
                case 0:
                    break; // a deletion
                case 1:
                    value = KivoValue(ContainerID::new_normal(ID(peer, h.oplog.vv().get_or_zero(peer) + i),
                                                              ContainerType::List));
                    break;
                default:
                    // Few values, so that different ops often write equal ones.
                    value = KivoValue(std::int64_t(rng() % 3));
                }
                contents.emplace_back(maps[rng() % 2], map_set(keys[rng() % keys.size()], value));
            }
            h.commit(peer, std::move(contents));
            versions.push_back(h.version_of(peer));
        }
        versions.push_back(h.latest());
        auto persistent = make_diff_calculator(true);
        for (int pair = 0; pair < 60; ++pair) {
            const HistoryVersion& a = versions[rng() % versions.size()];
            const HistoryVersion& b = versions[rng() % versions.size()];
            SCOPED_TRACE(pair);
            expect_diff_moves_maps(h, maps, test::diff_between(*persistent, h.oplog, a, b), a, b);
            auto once = make_diff_calculator(false);
            expect_diff_moves_maps(h, maps, test::diff_between(*once, h.oplog, a, b), a, b);
        }
    }
}

TEST(MapDiffCalculator, EqualLamportTimesGoToTheHigherPeerInEveryArrivalOrder) {
    for (bool high_first : {false, true}) {
        SCOPED_TRACE(high_first);
        OpLogHistory h;
        const ContainerIdx m = h.root("m", ContainerType::Map);
        // Both writes are their peer's first change: both at Lamport 0.
        for (PeerID peer : high_first ? std::vector<PeerID>{2, 1} : std::vector<PeerID>{1, 2}) {
            h.commit(peer, {{m, map_set("k", KivoValue(std::int64_t(peer)))}});
        }
        for (bool persist : {false, true}) {
            auto calc = make_diff_calculator(persist);
            const auto results = test::diff_between(*calc, h.oplog, HistoryVersion{}, h.latest());
            const MapInternalDiff& diff = map_diff(results, m);
            ASSERT_EQ(diff.updated.size(), 1u);
            const auto& winner = diff.updated.begin()->second;
            ASSERT_TRUE(winner);
            EXPECT_EQ(winner->value, KivoValue(std::int64_t(2)));
            EXPECT_EQ(winner->idlp, IdLp(2, 0));
        }
    }
}

TEST(MapDiffCalculator, CheckoutEntriesForDeletedUnsetAndUnchangedKeys) {
    OpLogHistory h;
    const ContainerIdx m = h.root("m", ContainerType::Map);
    h.commit(1, {{m, map_set("gone", KivoValue(std::int64_t(1)))},
                 {m, map_set("dead", std::nullopt)},
                 {m, map_set("same", KivoValue("x"))}});
    const HistoryVersion first = h.version_of(1);
    const ID del = h.commit(1, {{m, map_set("gone", std::nullopt)}, {m, map_set("dead", std::nullopt)}});
    h.commit(2, {{m, map_set("same", KivoValue("x"))}});
    h.merge_view(1, 2);
    const HistoryVersion second = h.version_of(1);

    auto calc = make_diff_calculator(true);
    const auto forward = test::diff_between(*calc, h.oplog, first, second);
    const MapInternalDiff& diff = map_diff(forward, m);
    // "dead" is deleted at both versions and "same" holds an equal value
    // written by another op: neither is in the diff.
    ASSERT_EQ(diff.updated.size(), 1u);
    const auto& gone = diff.updated.at(InternalString("gone"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->value, std::nullopt);
    EXPECT_EQ(gone->idlp, IdLp(1, Lamport(h.oplog.get_lamport_at(del).value())));
    EXPECT_EQ(result_for(forward, m)->diff_mode, DiffCalcMode::Checkout);

    // Back to before anything was written: every key has no entry at all.
    const auto back = test::diff_between(*calc, h.oplog, second, HistoryVersion{});
    const MapInternalDiff& undo = map_diff(back, m);
    ASSERT_EQ(undo.updated.size(), 3u);
    for (const auto& [key, entry] : undo.updated) {
        EXPECT_FALSE(entry) << key.as_str();
    }
}

TEST(MapDiffCalculator, FastModesReportTheNewestAppliedWriteAsItIs) {
    OpLogHistory h;
    const ContainerIdx m = h.root("m", ContainerType::Map);
    h.commit(1, {{m, map_set("k", KivoValue(std::int64_t(1)))}});
    const HistoryVersion base = h.version_of(1);
    h.commit(1, {{m, map_set("k", KivoValue(std::int64_t(2)))}, {m, map_set("k", std::nullopt)}});
    auto calc = make_diff_calculator(false);
    auto [results, mode] =
        calc->calc_diff_internal(h.oplog, base.vv, base.frontiers, h.oplog.vv(), h.oplog.frontiers());
    EXPECT_EQ(mode, DiffCalcMode::Linear);
    const ContainerDiffResult* r = result_for(results, m);
    ASSERT_TRUE(r && r->diff);
    EXPECT_EQ(r->diff_mode, DiffCalcMode::Linear);
    const MapInternalDiff& diff = dynamic_cast<const MapInternalDiff&>(*r->diff);
    ASSERT_EQ(diff.updated.size(), 1u);
    const auto& entry = diff.updated.at(InternalString("k"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value, std::nullopt);
    EXPECT_EQ(entry->idlp, IdLp(1, 2));
}

TEST(MapDiffCalculator, SameOpFedTwiceReplacesItselfAndOtherContentIsAFault) {
    OpLogHistory h;
    const ContainerIdx m = h.root("m", ContainerType::Map);
    MapDiffCalculator calc(m);
    calc.start_tracking(h.oplog, VersionVector{}, DiffCalcMode::Linear);
    const Op set{0, m, map_set("k", KivoValue(std::int64_t(7)))};
    const RichOp rich{set, 3, 9, 0, 0, 1};
    calc.apply_change(h.oplog, rich, nullptr);
    calc.apply_change(h.oplog, rich, nullptr);
    // An older write of the key loses to the recorded one.
    calc.apply_change(h.oplog, RichOp{Op{1, m, map_set("k", std::nullopt)}, 4, 8, 0, 0, 1}, nullptr);
    auto [diff, mode] = calc.calculate_diff(h.oplog, VersionVector{}, VersionVector{}, {});
    EXPECT_EQ(mode, DiffCalcMode::Linear);
    const auto& updated = dynamic_cast<const MapInternalDiff&>(*diff).updated;
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated.at(InternalString("k")), (MapValue{KivoValue(std::int64_t(7)), IdLp(3, 9)}));
    calc.finish_this_round();

    calc.start_tracking(h.oplog, VersionVector{}, DiffCalcMode::ImportGreaterUpdates);
    const Op counter{0, m, InnerContent{FutureInnerContent{FutureInnerContent::Counter{1.0}}}};
    EXPECT_THROW(calc.apply_change(h.oplog, RichOp{counter, 1, 0, 0, 0, 1}, nullptr), InternalError);
}

TEST(MapDiffCalculator, ChildContainerValueIsBroughtBackOnTheCheckoutPathOnly) {
    OpLogHistory h;
    const ContainerIdx m = h.root("m", ContainerType::Map);
    const ContainerID child = ContainerID::new_normal(ID(1, 0), ContainerType::List);
    h.commit(1, {{m, map_set("child", KivoValue(child))}});
    const ContainerIdx child_idx = h.oplog.arena().register_container(child);

    auto persistent = make_diff_calculator(true);
    const auto checkout = test::diff_between(*persistent, h.oplog, HistoryVersion{}, h.latest());
    const ContainerDiffResult* brought = result_for(checkout, child_idx);
    ASSERT_TRUE(brought);
    EXPECT_TRUE(brought->bring_back);
    EXPECT_EQ(brought->diff, nullptr);
    EXPECT_EQ(brought->depth, 2u);

    auto once = make_diff_calculator(false);
    const auto fast = test::diff_between(*once, h.oplog, HistoryVersion{}, h.latest());
    EXPECT_EQ(result_for(fast, child_idx), nullptr);
    EXPECT_NE(result_for(fast, m), nullptr);
}

} // namespace
} // namespace kivo
