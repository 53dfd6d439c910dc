#include "kivo-internal/dag/causal_iter.h"
#include "kivo-internal/dag/find_shared_ancestor.h"

#include "dag_test_history.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kivo {
namespace {

using test::make_change;

Frontiers f(std::vector<ID> ids) {
    return Frontiers(std::move(ids));
}

TEST(FindSharedAncestor, FastPaths) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 5), false);
    using M = DiffCalcMode;
    EXPECT_EQ(dag::find_shared_ancestor(dag, f({ID(1, 1)}), Frontiers()),
              std::pair(Frontiers(), M::Checkout));
    EXPECT_EQ(dag::find_shared_ancestor(dag, f({ID(1, 1)}), f({ID(1, 3)})),
              std::pair(f({ID(1, 1)}), M::Linear));
    EXPECT_EQ(dag::find_shared_ancestor(dag, f({ID(1, 3)}), f({ID(1, 1)})),
              std::pair(f({ID(1, 1)}), M::Checkout));
    EXPECT_EQ(dag::find_shared_ancestor(dag, Frontiers(), f({ID(1, 4)})), std::pair(Frontiers(), M::Linear));

    dag.handle_new_change(make_change(2, 0, 0, Frontiers(), 1), false);
    dag.handle_new_change(make_change(3, 0, 5, f({ID(1, 4), ID(2, 0)}), 1), false);
    EXPECT_EQ(dag::find_shared_ancestor(dag, Frontiers(), f({ID(3, 0)})),
              std::pair(Frontiers(), M::ImportGreaterUpdates));
    EXPECT_EQ(dag::find_shared_ancestor(dag, Frontiers(), f({ID(1, 4), ID(2, 0)})),
              std::pair(Frontiers(), M::ImportGreaterUpdates));
}

TEST(FindSharedAncestor, BranchesMeet) {
    // 1: 0..2; 2 and 3 branch from 1@1; 4 branches from nothing.
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 3), false);
    dag.handle_new_change(make_change(2, 0, 2, f({ID(1, 1)}), 2), false);
    dag.handle_new_change(make_change(3, 0, 2, f({ID(1, 1)}), 3), false);
    dag.handle_new_change(make_change(4, 0, 0, Frontiers(), 2), false);
    using M = DiffCalcMode;
    EXPECT_EQ(dag::find_shared_ancestor(dag, f({ID(2, 1)}), f({ID(3, 2)})),
              std::pair(f({ID(1, 1)}), M::Checkout));
    EXPECT_EQ(dag::find_shared_ancestor(dag, f({ID(2, 1)}), f({ID(1, 2)})),
              std::pair(f({ID(1, 1)}), M::Checkout));
    EXPECT_EQ(dag::find_shared_ancestor(dag, f({ID(2, 1)}), f({ID(4, 1)})),
              std::pair(Frontiers(), M::Checkout));
}

// The shared ancestor is contained in both versions (or empty), on random
// histories.
TEST(FindSharedAncestor, RandomResultIsCommonPast) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const test::History h = test::History::random(rng, 1 + int(rng() % 4), 3 + int(rng() % 20));
        AppDag dag;
        for (const Change& c : h.changes) {
            dag.handle_new_change(c, false);
        }
        for (int q = 0; q < 10; ++q) {
            const VersionVector& va = h.views[rng() % h.views.size()];
            const VersionVector& vb = h.views[rng() % h.views.size()];
            const Frontiers a = h.frontiers_of(va);
            const Frontiers b = h.frontiers_of(vb);
            auto [lca, mode] = dag::find_shared_ancestor(dag, a, b);
            const VersionVector lv = *dag.frontiers_to_vv(lca);
            ASSERT_TRUE(va.includes_vv(lv)) << a << " " << b << " -> " << lca;
            ASSERT_TRUE(vb.includes_vv(lv)) << a << " " << b << " -> " << lca;
            if (mode == DiffCalcMode::Linear) {
                ASSERT_TRUE(vb.includes_vv(va));
            }
        }
    }
}

std::unordered_map<PeerID, CounterSpan> targets(const VersionVector& to, const VersionVector& from) {
    std::unordered_map<PeerID, CounterSpan> out;
    for (const IdSpan& s : to.sub_iter(from)) {
        out[s.peer] = s.counter;
    }
    return out;
}

TEST(CausalIter, YieldsEverySliceAfterItsDeps) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const test::History h = test::History::random(rng, 1 + int(rng() % 4), 3 + int(rng() % 20));
        AppDag dag;
        for (const Change& c : h.changes) {
            dag.handle_new_change(c, false);
        }
        const VersionVector& start = h.views[rng() % h.views.size()];
        const VersionVector total = h.total();
        CausalIter iter(dag, h.frontiers_of(start), targets(total, start));
        VersionVector applied = start;
        std::size_t count = 0;
        while (auto item = iter.next()) {
            const AppDagNodeInner& n = *item->node;
            ASSERT_LT(item->from, item->to);
            const ID first(n.peer, Counter(n.cnt + Counter(item->from)));
            // Everything the first op depends on is applied already.
            VersionVector need = h.vv_of(first);
            need.insert(n.peer, first.counter);
            ASSERT_TRUE(applied.includes_vv(need)) << first;
            ASSERT_EQ(applied.get_or_zero(n.peer), first.counter);
            applied.insert(n.peer, Counter(n.cnt + Counter(item->to)));
            count += item->to - item->from;
            EXPECT_EQ(iter.position(), Frontiers(ID(n.peer, Counter(n.cnt + Counter(item->to) - 1))));
        }
        ASSERT_EQ(applied, total);
        std::size_t expected = 0;
        for (const IdSpan& s : total.sub_iter(start)) {
            expected += s.content_len();
        }
        ASSERT_EQ(count, expected);
    }
}

TEST(CausalIter, SpanStartingInsideANode) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 6), false);
    CausalIter iter(dag, f({ID(1, 2)}), {{1, CounterSpan(3, 6)}});
    auto item = iter.next();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->from, 3u);
    EXPECT_EQ(item->to, 6u);
    EXPECT_FALSE(iter.next());
}

TEST(CausalIter, SamePeerSliceComesFirst) {
    // 1: 0..1; 3 and 2 both wait for 1@1; 1@2 continues 1 after 2@0.
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 2), false);
    dag.handle_new_change(make_change(3, 0, 2, f({ID(1, 1)}), 1), false);
    dag.handle_new_change(make_change(2, 0, 2, f({ID(1, 1)}), 1), false);
    dag.handle_new_change(make_change(1, 2, 2, f({ID(1, 1)}), 1), false);
    CausalIter iter(dag, Frontiers(),
                    {{1, CounterSpan(0, 3)}, {2, CounterSpan(0, 1)}, {3, CounterSpan(0, 1)}});
    std::vector<ID> order;
    while (auto item = iter.next()) {
        order.emplace_back(item->node->peer, Counter(item->node->cnt + Counter(item->from)));
    }
    EXPECT_EQ(order, (std::vector<ID>{ID(1, 0), ID(1, 2), ID(2, 0), ID(3, 0)}));
}

} // namespace
} // namespace kivo
