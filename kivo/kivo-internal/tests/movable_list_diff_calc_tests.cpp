#include "kivo-internal/diff_calc/calculators.h"
#include "kivo-internal/diff_calc/movable_list_diff_calc.h"
#include "kivo-internal/state/movable_list_delta.h"
#include "kivo-internal/state/movable_list_state.h"
#include "kivo-internal/tests/diff_calc_history.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {

using test::HistoryVersion;
using test::OpLogHistory;
using MlUnit = MovableListState::IndexUnit;

const ContainerDiffResult* ml_result(const std::vector<ContainerDiffResult>& results, ContainerIdx idx) {
    auto it = std::find_if(results.begin(), results.end(),
                           [&](const ContainerDiffResult& r) { return r.idx == idx; });
    return it == results.end() ? nullptr : &*it;
}

void apply_ml_result(MovableListState& state, const std::vector<ContainerDiffResult>& results) {
    if (const ContainerDiffResult* r = ml_result(results, state.idx); r && r->diff) {
        state.apply_diff(*r->diff, DiffApplyContext{DocRef{}, r->diff_mode});
    }
}

std::vector<KivoValue> ml_values(const MovableListState& state) {
    std::vector<KivoValue> out;
    for (std::size_t i = 0; i < state.len(); ++i) {
        out.push_back(*state.get(i, MlUnit::User));
    }
    return out;
}

// A movable list edited by peers on their own views; an op's positions come
// from the state at the peer's view, as a local edit would compute them.
struct MovableListHistory {
    OpLogHistory h;
    ContainerIdx list = h.root("l", ContainerType::MovableList);
    int next_value = 0;

    HistoryVersion at(const VersionVector& vv) {
        return HistoryVersion{vv, h.oplog.dag().vv_to_frontiers(vv)};
    }

    // The state at the version, replayed from the empty version by a new
    // calculator.
    MovableListState state_at(const HistoryVersion& v) {
        MovableListState state(list);
        auto calc = make_diff_calculator(false);
        apply_ml_result(state, test::diff_between(*calc, h.oplog, HistoryVersion{}, v));
        return state;
    }

    KivoValue fresh_value() { return KivoValue("v" + std::to_string(next_value++)); }

    ID insert(PeerID peer, std::size_t user_pos, std::vector<KivoValue> values) {
        const MovableListState s = state_at(at(h.views[peer]));
        const std::size_t pos = s.convert_index(user_pos, MlUnit::User, MlUnit::Op).value();
        const auto [start, end] = h.oplog.arena().alloc_values(values);
        return h.commit(peer, {{list, InnerContent{InnerListOp{InnerListOp::Insert{
                                          SliceRange{std::uint32_t(start), std::uint32_t(end)}, pos}}}}});
    }
    ID remove(PeerID peer, std::size_t user_pos) {
        const MovableListState s = state_at(at(h.views[peer]));
        const std::size_t pos = s.convert_index(user_pos, MlUnit::User, MlUnit::Op).value();
        const ID target = s.list_item_op_id_at(user_pos, MlUnit::User).value();
        return h.commit(peer, {{list, InnerContent{InnerListOp{InnerListOp::Delete{
                                          DeleteSpanWithId{target, DeleteSpan{std::int64_t(pos), 1}}}}}}});
    }
    // Moves the element at `from` so that it ends at user index `to`.
    ID move(PeerID peer, std::size_t from, std::size_t to) {
        const MovableListState s = state_at(at(h.views[peer]));
        const IdLp element = s.get_elem_id_at(from, MlUnit::User).value();
        const std::size_t op_from = s.convert_index(from, MlUnit::User, MlUnit::Op).value();
        const std::size_t op_len = s.convert_index(s.len(), MlUnit::User, MlUnit::Op).value();
        std::size_t op_to = op_len - 1;
        if (to + 1 < s.len()) {
            // Before the element that will follow it, in the list without it.
            const std::size_t next = to < from ? to : to + 1;
            const std::size_t p = s.convert_index(next, MlUnit::User, MlUnit::Op).value();
            op_to = p > op_from ? p - 1 : p;
        }
        return h.commit(peer, {{list, InnerContent{InnerListOp{InnerListOp::Move{
                                          std::uint32_t(op_from), element, std::uint32_t(op_to)}}}}});
    }
    ID set(PeerID peer, std::size_t user_pos, KivoValue value) {
        const MovableListState s = state_at(at(h.views[peer]));
        const IdLp element = s.get_elem_id_at(user_pos, MlUnit::User).value();
        return h.commit(peer,
                        {{list, InnerContent{InnerListOp{InnerListOp::Set{element, std::move(value)}}}}});
    }

    // One random edit of the peer on its view; `model`, when given, follows
    // the edit on plain values.
    void random_edit(std::mt19937& rng, PeerID peer, std::vector<KivoValue>* model) {
        const std::size_t len = state_at(at(h.views[peer])).len();
        const std::uint32_t kind = len == 0 ? 0 : rng() % 5;
        if (kind <= 1) {
            const std::size_t pos = rng() % (len + 1);
            std::vector<KivoValue> values{fresh_value()};
            if (rng() % 3 == 0) {
                values.push_back(fresh_value());
            }
            insert(peer, pos, values);
            if (model) {
                model->insert(model->begin() + long(pos), values.begin(), values.end());
            }
        } else if (kind == 2) {
            const std::size_t pos = rng() % len;
            remove(peer, pos);
            if (model) {
                model->erase(model->begin() + long(pos));
            }
        } else if (kind == 3 && len > 1) {
            const std::size_t from = rng() % len;
            std::size_t to = rng() % len;
            if (to == from) {
                to = (to + 1) % len;
            }
            move(peer, from, to);
            if (model) {
                KivoValue v = (*model)[from];
                model->erase(model->begin() + long(from));
                model->insert(model->begin() + long(to), std::move(v));
            }
        } else {
            const std::size_t pos = rng() % len;
            KivoValue value = fresh_value();
            set(peer, pos, value);
            if (model) {
                (*model)[pos] = std::move(value);
            }
        }
    }
};

TEST(MovableListDiffCalculator, OnePeerHistoryMatchesAPlainListAtEveryVersion) {
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        MovableListHistory m;
        std::vector<KivoValue> model;
        std::vector<std::pair<HistoryVersion, std::vector<KivoValue>>> versions{{HistoryVersion{}, {}}};
        for (int step = 0; step < 30; ++step) {
            m.random_edit(rng, 1, &model);
            versions.emplace_back(m.h.version_of(1), model);
            ASSERT_EQ(ml_values(m.state_at(versions.back().first)), model) << step;
        }
        auto persistent = make_diff_calculator(true);
        MovableListState walked(m.list);
        std::size_t current = 0;
        for (int hop = 0; hop < 40; ++hop) {
            const std::size_t next = rng() % versions.size();
            SCOPED_TRACE(std::to_string(current) + " -> " + std::to_string(next));
            apply_ml_result(walked, test::diff_between(*persistent, m.h.oplog, versions[current].first,
                                                       versions[next].first));
            EXPECT_EQ(ml_values(walked), versions[next].second);
            current = next;
        }
    }
}

TEST(MovableListDiffCalculator, RandomMultiPeerHistoriesMoveEveryVersionToEveryOther) {
    for (std::uint32_t seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        MovableListHistory m;
        std::vector<HistoryVersion> versions{HistoryVersion{}};
        for (int step = 0; step < 40; ++step) {
            const PeerID peer = 1 + rng() % 3;
            if (rng() % 3 == 0) {
                m.h.merge_view(peer, 1 + rng() % 3);
            }
            m.random_edit(rng, peer, nullptr);
            versions.push_back(m.h.version_of(peer));
        }
        versions.push_back(m.h.latest());
        std::vector<std::vector<KivoValue>> expected;
        for (const HistoryVersion& v : versions) {
            expected.push_back(ml_values(m.state_at(v)));
        }
        auto persistent = make_diff_calculator(true);
        MovableListState walked(m.list);
        std::size_t current = 0;
        for (int hop = 0; hop < 50; ++hop) {
            const std::size_t a = rng() % versions.size();
            const std::size_t b = rng() % versions.size();
            SCOPED_TRACE(std::to_string(a) + " -> " + std::to_string(b));
            MovableListState state = m.state_at(versions[a]);
            auto once = make_diff_calculator(false);
            apply_ml_result(state, test::diff_between(*once, m.h.oplog, versions[a], versions[b]));
            EXPECT_EQ(ml_values(state), expected[b]);
            // One state walked from version to version by the document's
            // kind of calculator.
            apply_ml_result(walked,
                            test::diff_between(*persistent, m.h.oplog, versions[current], versions[b]));
            EXPECT_EQ(ml_values(walked), expected[b]);
            current = b;
        }
    }
}

TEST(MovableListDiffCalculator, ConcurrentMovesAndSetsOfOneElement) {
    MovableListHistory m;
    m.insert(1, 0, {KivoValue("a"), KivoValue("b"), KivoValue("c")});
    m.h.merge_view(2, 1);
    m.h.merge_view(3, 1);
    const HistoryVersion base = m.h.version_of(1);
    m.move(1, 0, 2); // a to the end: b c a
    m.move(2, 0, 1); // a after b: b a c
    m.set(3, 0, KivoValue("A"));
    const HistoryVersion one = m.h.version_of(1);
    m.h.merge_view(1, 2);
    m.h.merge_view(1, 3);
    const HistoryVersion all = m.h.version_of(1);
    // Both moves come at Lamport 3: peer 2's move wins; peer 3's set applies
    // wherever the element went.
    const std::vector<KivoValue> expected{KivoValue("b"), KivoValue("A"), KivoValue("c")};
    EXPECT_EQ(ml_values(m.state_at(all)), expected);

    auto persistent = make_diff_calculator(true);
    for (const HistoryVersion* from : {&base, &one}) {
        MovableListState state = m.state_at(*from);
        apply_ml_result(state, test::diff_between(*persistent, m.h.oplog, *from, all));
        EXPECT_EQ(ml_values(state), expected);
    }
    // In a fast mode the applied ops alone decide: the greater (Lamport,
    // peer) of the two moves gives the position.
    MovableListState state = m.state_at(one);
    auto once = make_diff_calculator(false);
    auto [results, mode] = once->calc_diff_internal(m.h.oplog, one.vv, one.frontiers, all.vv, all.frontiers);
    const ContainerDiffResult* r = ml_result(results, m.list);
    ASSERT_TRUE(r && r->diff);
    const auto& delta = dynamic_cast<const MovableListInnerDelta&>(*r->diff);
    const auto a = delta.elements.find(IdLp(1, 0));
    ASSERT_NE(a, delta.elements.end());
    if (mode == DiffCalcMode::ImportGreaterUpdates || mode == DiffCalcMode::Linear) {
        EXPECT_EQ(a->second.pos, IdLp(2, 3));
        EXPECT_EQ(a->second.value_id, IdLp(3, 3));
    }
    state.apply_diff(*r->diff, DiffApplyContext{DocRef{}, r->diff_mode});
    EXPECT_EQ(ml_values(state), expected);
}

TEST(MovableListDiffCalculator, MovedElementIsDeliveredByItsPositionAndElementIds) {
    MovableListHistory m;
    m.insert(1, 0, {KivoValue("a"), KivoValue("b")});
    const HistoryVersion before = m.h.version_of(1);
    const ID move = m.move(1, 0, 1);
    auto calc = make_diff_calculator(true);
    const auto results = test::diff_between(*calc, m.h.oplog, before, m.h.version_of(1));
    const ContainerDiffResult* r = ml_result(results, m.list);
    ASSERT_TRUE(r && r->diff);
    const auto& delta = dynamic_cast<const MovableListInnerDelta&>(*r->diff);
    std::vector<IdFull> inserted;
    for (const auto& item : delta.list.items()) {
        if (item.is_insert()) {
            const auto ids = item.as_insert().insert.ids.to_vec();
            inserted.insert(inserted.end(), ids.begin(), ids.end());
        }
    }
    // The new position is the move's; the element keeps the id of its insert.
    EXPECT_EQ(inserted, (std::vector<IdFull>{IdFull(move.peer, move.counter, 2)}));
    ASSERT_EQ(delta.elements.size(), 1u);
    const auto& [element, change] = *delta.elements.begin();
    EXPECT_EQ(element, IdLp(1, 0));
    EXPECT_EQ(change.pos, IdLp(1, 2));
    EXPECT_EQ(change.value_id, IdLp(1, 0));
    EXPECT_FALSE(change.value_updated);
}

TEST(MovableListDiffCalculator, TrackerIsKeptOnlyWhileTheStartStaysIncluded) {
    MovableListHistory m;
    m.insert(1, 0, {KivoValue("a")});
    const HistoryVersion v1 = m.h.version_of(1);
    m.insert(1, 1, {KivoValue("b")});
    const HistoryVersion v2 = m.h.version_of(1);
    MovableListDiffCalculator calc(m.list);
    calc.start_tracking(m.h.oplog, v1.vv, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.start_vv(), v1.vv);
    // The tracker has seen nothing past v1: a start at v2 replaces it.
    calc.start_tracking(m.h.oplog, v2.vv, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.start_vv(), v2.vv);
    // A start that does not include the tracker's start replaces it too.
    calc.start_tracking(m.h.oplog, v1.vv, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.start_vv(), v1.vv);
    // Once the tracker has seen the ops up to v2, a start there keeps it.
    const test::CommittedOp& second = m.h.ops.at(1);
    calc.apply_change(m.h.oplog, RichOp{second.op, 1, second.lamport, 0, 0, second.op.atom_len()}, &v1.vv);
    calc.start_tracking(m.h.oplog, v2.vv, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.start_vv(), v1.vv);
}

TEST(MovableListDiffCalculator, ChildContainerInsertedBetweenVersionsIsBroughtBack) {
    MovableListHistory m;
    const ContainerID child = ContainerID::new_normal(ID(1, 0), ContainerType::Map);
    m.insert(1, 0, {KivoValue(child)});
    auto calc = make_diff_calculator(true);
    const auto results = test::diff_between(*calc, m.h.oplog, HistoryVersion{}, m.h.latest());
    const ContainerDiffResult* brought = ml_result(results, m.h.oplog.arena().register_container(child));
    ASSERT_TRUE(brought);
    EXPECT_TRUE(brought->bring_back);
}

TEST(MovableListDiffCalculator, OpsOfOtherKindsAreFaults) {
    MovableListHistory m;
    MovableListDiffCalculator calc(m.list);
    calc.start_tracking(m.h.oplog, VersionVector{}, DiffCalcMode::Checkout);
    const Op set{0, m.list, InnerContent{MapSet{InternalString("k"), {}}}};
    EXPECT_THROW(calc.apply_change(m.h.oplog, RichOp{set, 1, 0, 0, 0, 1}, nullptr), InternalError);
}

} // namespace
} // namespace kivo
