#include "seq_diff_test_support.h"

#include <map>

namespace kivo {
namespace {

using seq_diff_test::Atom;
using seq_diff_test::atoms_of;
using seq_diff_test::History;
using seq_diff_test::seq_calculator;
using seq_diff_test::Version;

std::vector<KivoValue> ints(std::initializer_list<std::int64_t> xs) {
    std::vector<KivoValue> out;
    for (std::int64_t x : xs) {
        out.emplace_back(x);
    }
    return out;
}

// Applies the diff a -> b (computed by `calc`) to the replayed state at a
// and compares it with the replayed state at b.
void expect_list_diff_reaches(History& h, DiffCalculator& calc, const Version& a, const Version& b) {
    ListState state = h.list_at(a);
    auto [results, mode] = calc.calc_diff_internal(h.oplog, a.vv, a.frontiers, b.vv, b.frontiers);
    if (auto d = History::diff_of(results, h.container)) {
        state.apply_diff(*d, h.ctx());
    }
    ListState expected = h.list_at(b);
    EXPECT_EQ(atoms_of(state), atoms_of(expected)) << "from " << a.vv << " to " << b.vv;
    EXPECT_EQ(state.get_value(), expected.get_value()) << "from " << a.vv << " to " << b.vv;
}

VersionVector vv_union(const VersionVector& a, const VersionVector& b) {
    VersionVector out = a;
    for (const auto& [peer, c] : b) {
        if (c > out.get_or_zero(peer)) {
            out.insert(peer, c);
        }
    }
    return out;
}

// Three peers editing one list, each from its own head, sometimes after
// taking another peer's changes or everything.
struct RandomListHistory {
    History h{ContainerType::List};
    std::mt19937 rng;
    std::map<PeerID, Frontiers> heads;
    std::vector<Version> versions{Version{}};
    std::int64_t next_value = 0;

    explicit RandomListHistory(unsigned seed) : rng(seed) {}

    std::uint32_t pick(std::uint32_t n) { return std::uint32_t(rng() % n); }

    void step() {
        const PeerID peer = 1 + pick(3);
        Frontiers deps = heads[peer];
        const auto r = pick(4);
        if (r == 0) {
            const PeerID other = 1 + pick(3);
            deps = h.version_of_vv(vv_union(h.version_of(deps).vv, h.version_of(heads[other]).vv)).frontiers;
        } else if (r == 1) {
            deps = h.oplog.frontiers();
        }
        std::vector<Atom> model = atoms_of(h.list_at(h.version_of(deps)));
        Counter counter = h.next_counter(peer);
        std::vector<Op> ops;
        const auto n_ops = 1 + pick(2);
        for (std::uint32_t i = 0; i < n_ops; ++i) {
            if (model.empty() || pick(3) != 0) {
                const std::size_t pos = pick(std::uint32_t(model.size() + 1));
                const std::uint32_t k = 1 + pick(3);
                std::vector<KivoValue> values;
                for (std::uint32_t j = 0; j < k; ++j) {
                    values.emplace_back(next_value++);
                    model.insert(model.begin() + std::ptrdiff_t(pos + j),
                                 Atom{ID(peer, Counter(counter + Counter(j)))});
                }
                ops.push_back(h.list_insert(counter, pos, std::move(values)));
                counter += Counter(k);
            } else {
                const std::size_t pos = pick(std::uint32_t(model.size()));
                std::size_t len = 1;
                while (len < 3 && pos + len < model.size() &&
                       model[pos + len].id == model[pos + len - 1].id.inc(1)) {
                    ++len;
                }
                len = 1 + pick(std::uint32_t(len));
                const ID first = model[pos].id;
                if (len > 1 && pick(2) == 0) {
                    ops.push_back(h.del(counter, first, std::int64_t(pos + len - 1), -std::int64_t(len)));
                } else {
                    ops.push_back(h.del(counter, first, std::int64_t(pos), std::int64_t(len)));
                }
                model.erase(model.begin() + std::ptrdiff_t(pos), model.begin() + std::ptrdiff_t(pos + len));
                counter += Counter(len);
            }
        }
        heads[peer] = h.commit(peer, deps, std::move(ops));
        const Version head = h.version_of(heads[peer]);
        versions.push_back(head);
        // The change applied on top of its deps gives what its author saw.
        ASSERT_EQ(atoms_of(h.list_at(head)), model);
    }

    Version random_version() {
        if (pick(4) == 0) {
            const Version& a = versions[pick(std::uint32_t(versions.size()))];
            const Version& b = versions[pick(std::uint32_t(versions.size()))];
            return h.version_of_vv(vv_union(a.vv, b.vv));
        }
        return versions[pick(std::uint32_t(versions.size()))];
    }
};

TEST(ListDiffCalculator, RandomHistoriesDiffBetweenAnyTwoVersions) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomListHistory g(seed);
        for (int i = 0; i < 30; ++i) {
            g.step();
        }
        if (HasFatalFailure()) {
            return;
        }
        // One persistent calculator across all pairs (its tracker is reused
        // or replaced as the versions allow), and a fresh one per pair.
        DiffCalculator persistent = seq_calculator(true);
        for (int i = 0; i < 40; ++i) {
            const Version a = g.random_version();
            const Version b = g.random_version();
            expect_list_diff_reaches(g.h, persistent, a, b);
            DiffCalculator once = seq_calculator(false);
            expect_list_diff_reaches(g.h, once, b, a);
        }
        // Every version to the latest and back.
        for (const Version& v : g.versions) {
            expect_list_diff_reaches(g.h, persistent, v, g.h.latest());
            expect_list_diff_reaches(g.h, persistent, g.h.latest(), v);
        }
    }
}

// Peer 1 writes [0, 1, 2]; peers 1 and 2 then both insert at position 1
// without seeing each other.
struct ConcurrentInserts {
    History h{ContainerType::List};
    Frontiers base, one, two;
    ConcurrentInserts() {
        base = h.commit(1, Frontiers(), {h.list_insert(0, 0, ints({0, 1, 2}))});
        one = h.commit(1, base, {h.list_insert(3, 1, ints({10, 11}))});
        two = h.commit(2, base, {h.list_insert(0, 1, ints({20}))});
    }
};

TEST(ListDiffCalculator, ConcurrentInsertsAtOnePositionMergeTheSameFromEitherSide) {
    ConcurrentInserts f;
    auto& h = f.h;
    const Version merged = h.latest();
    ListState expected = h.list_at(merged);
    // The lower peer's run comes first.
    EXPECT_EQ(expected.get_value(), KivoValue(std::vector<KivoValue>(ints({0, 10, 11, 20, 1, 2}))));
    for (const Frontiers& side : {f.one, f.two}) {
        DiffCalculator calc = seq_calculator(true);
        expect_list_diff_reaches(h, calc, h.version_of(side), merged);
        expect_list_diff_reaches(h, calc, merged, h.version_of(side));
    }
    DiffCalculator calc = seq_calculator(false);
    expect_list_diff_reaches(h, calc, h.version_of(f.one), h.version_of(f.two));
}

TEST(ListDiffCalculator, DeleteOfConcurrentlyInsertedElementsAndUnknownRuns) {
    ConcurrentInserts f;
    auto& h = f.h;
    // Peer 2, having seen peer 1's insert, deletes it and two base
    // elements; peer 3 deletes the base's first element from the base.
    const Frontiers seen =
        h.version_of_vv(vv_union(h.version_of(f.one).vv, h.version_of(f.two).vv)).frontiers;
    ListState at_seen = h.list_at(h.version_of(seen));
    ASSERT_EQ(at_seen.get_value(), KivoValue(std::vector<KivoValue>(ints({0, 10, 11, 20, 1, 2}))));
    const Frontiers del = h.commit(2, seen, {h.del(1, ID(1, 3), 1, 2), h.del(3, ID(1, 1), 2, 1)});
    const Frontiers other = h.commit(3, f.base, {h.del(0, ID(1, 0), 0, 1)});
    ListState merged = h.list_at(h.latest());
    EXPECT_EQ(merged.get_value(), KivoValue(std::vector<KivoValue>(ints({20, 2}))));
    // Between versions whose shared ancestor is the base, the base elements
    // are unknown to a fresh tracker and are read back from the op log.
    for (const auto& [a, b] : std::vector<std::pair<Frontiers, Frontiers>>{
             {del, other}, {other, del}, {f.one, other}, {del, f.base}}) {
        DiffCalculator calc = seq_calculator(false);
        expect_list_diff_reaches(h, calc, h.version_of(a), h.version_of(b));
    }
}

TEST(ListDiffCalculator, ReversedDeleteRemovesThePositionsBelowIt) {
    History h(ContainerType::List);
    const Frontiers base = h.commit(1, Frontiers(), {h.list_insert(0, 0, ints({0, 1, 2, 3, 4, 5, 6}))});
    // Length -3 at position 5: positions 3, 4 and 5.
    const Frontiers after = h.commit(1, base, {h.del(7, ID(1, 3), 5, -3)});
    EXPECT_EQ(h.list_at(h.version_of(after)).get_value(),
              KivoValue(std::vector<KivoValue>(ints({0, 1, 2, 6}))));
    DiffCalculator calc = seq_calculator(true);
    expect_list_diff_reaches(h, calc, h.version_of(base), h.version_of(after));
    expect_list_diff_reaches(h, calc, h.version_of(after), h.version_of(base));
}

TEST(ListDiffCalculator, TrackerIsKeptWhileTheStartVersionAllowsIt) {
    History h(ContainerType::List);
    const Frontiers a = h.commit(1, Frontiers(), {h.list_insert(0, 0, ints({0, 1}))});
    const Frontiers b = h.commit(1, a, {h.list_insert(2, 1, ints({2}))});
    const Frontiers c = h.commit(1, b, {h.list_insert(3, 0, ints({3}))});
    ListDiffCalculator calc(h.container);
    const VersionVector va = h.version_of(a).vv, vb = h.version_of(b).vv, vc = h.version_of(c).vv;
    calc.start_tracking(h.oplog, va, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.tracking().start_vv(), va);
    calc.apply_change(h.oplog, RichOp{h.list_insert(2, 1, ints({2})), 1, 2, 0, 0, 1}, &va);
    // A version that includes a and that the tracker has seen keeps it.
    calc.start_tracking(h.oplog, vb, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.tracking().start_vv(), va);
    // One the tracker has not seen (c) replaces it.
    calc.start_tracking(h.oplog, vc, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.tracking().start_vv(), vc);
    // So does one below the start version.
    calc.start_tracking(h.oplog, va, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.tracking().start_vv(), va);
}

TEST(ListDiffCalculator, InsertedChildContainerIsReportedAsNew) {
    History h(ContainerType::List);
    const ContainerID child = ContainerID::new_normal(ID(1, 1), ContainerType::Map);
    const Frontiers a = h.commit(1, Frontiers(), {h.list_insert(0, 0, ints({1}))});
    h.commit(1, a, {h.list_insert(1, 0, {KivoValue(child)})});
    DiffCalculator calc = seq_calculator(false);
    auto [results, mode] =
        calc.calc_diff_internal(h.oplog, h.version_of(a).vv, a, h.oplog.vv(), h.oplog.frontiers());
    const auto child_idx = h.oplog.arena().id_to_idx(child);
    ASSERT_TRUE(child_idx.has_value());
    bool found = false;
    for (const auto& r : results) {
        if (r.idx == *child_idx) {
            found = true;
            EXPECT_TRUE(r.bring_back);
            EXPECT_EQ(r.diff, nullptr);
        }
    }
    EXPECT_TRUE(found);
}

TEST(ListDiffCalculator, WrongContentStopsTheCalculation) {
    History h(ContainerType::List);
    ListDiffCalculator calc(h.container);
    calc.start_tracking(h.oplog, VersionVector{}, DiffCalcMode::Checkout);
    const Op set{0, h.container, InnerContent{MapSet{InternalString("k"), KivoValue(1)}}};
    EXPECT_THROW(calc.apply_change(h.oplog, RichOp{set, 1, 0, 0, 0, 1}, nullptr), InternalError);
    const Op style{0, h.container, InnerContent{InnerListOp{InnerListOp::StyleEnd{}}}};
    EXPECT_THROW(calc.apply_change(h.oplog, RichOp{style, 1, 0, 0, 0, 1}, nullptr), InternalError);
}

} // namespace
} // namespace kivo
