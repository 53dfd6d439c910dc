#include "kivo-internal/oplog/kivo_dag.h"

#include "dag_test_history.h"
#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kivo {
namespace {

using test::make_change;

// P = 1: 0..4 (one node). Q = 2 depends on P's op 2.
TEST(AppDag, ChainsMergeAndForeignDepsSplit) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 3), false);
    dag.handle_new_change(make_change(1, 3, 3, Frontiers(ID(1, 2)), 2), false);
    EXPECT_EQ(dag.debug_dump(), "1:0+5");
    dag.handle_new_change(make_change(2, 0, 3, Frontiers(ID(1, 2)), 1), false);
    // The head keeps its own flag; the tail keeps the split node's.
    EXPECT_EQ(dag.debug_dump(), "1:0+3 1:3+2 2:0+1");
    EXPECT_EQ(dag.frontiers(), Frontiers(std::vector<ID>{ID(1, 4), ID(2, 0)}));
    EXPECT_EQ(dag.get_lamport(ID(1, 0)), 0u);
    EXPECT_EQ(dag.get_lamport(ID(1, 4)), 4u);
    EXPECT_EQ(dag.get_lamport(ID(1, 5)), std::nullopt);
    EXPECT_EQ(dag.op_deps(ID(1, 3)), Frontiers(ID(1, 2)));
    EXPECT_EQ(dag.op_deps(ID(2, 0)), Frontiers(ID(1, 2)));
    EXPECT_EQ(dag.op_deps(ID(9, 0)), Frontiers());
    dag.check_dag_correctness();

    // A dependency on P's last op marks it, so P's next change starts a node.
    dag.handle_new_change(make_change(2, 1, 5, Frontiers(std::vector<ID>{ID(1, 4), ID(2, 0)}), 1), false);
    dag.handle_new_change(make_change(1, 5, 5, Frontiers(ID(1, 4)), 1), false);
    EXPECT_EQ(dag.debug_dump(), "1:0+3 1:3+2s 1:5+1 2:0+1 2:1+1");
    EXPECT_EQ(dag.total_parsed_dag_node(), 5u);
    dag.check_dag_correctness();
}

TEST(AppDag, PendingTransactionNode) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 2), false);
    EXPECT_EQ(dag.next_lamport_of_frontiers(dag.frontiers()), 2u);
    EXPECT_FALSE(dag.has_ops_of_peer(5));
    dag.record_pending_local_ops(Frontiers(ID(1, 1)), 1, 2, 2, 2);
    dag.record_pending_local_ops(Frontiers(ID(1, 3)), 1, 4, 4, 1);
    EXPECT_EQ(dag.vv().get(1), 5);
    EXPECT_EQ(dag.frontiers(), Frontiers(ID(1, 4)));
    auto pending = dag.get(ID(1, 3));
    ASSERT_TRUE(pending);
    EXPECT_EQ((*pending)->cnt, 2);
    EXPECT_EQ((*pending)->len, 3u);
    EXPECT_THROW((void)dag.get(ID(1, 5)), InternalError);

    Change commit = make_change(1, 2, 2, Frontiers(ID(1, 1)), 3);
    dag.handle_new_change(commit, true);
    EXPECT_FALSE(dag.pending_txn_node());
    EXPECT_EQ(dag.debug_dump(), "1:0+5");
    dag.check_dag_correctness();
}

TEST(AppDag, BrokenPreconditionsStop) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 2), false);
    EXPECT_THROW(dag.handle_new_change(make_change(1, 5, 2, Frontiers(ID(1, 1)), 1), false), InternalError);
    EXPECT_THROW(dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 1), true), InternalError);
}

TEST(AppDag, CompleteChangeLamport) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 4), false);
    Change c = make_change(2, 0, 0, Frontiers(std::vector<ID>{ID(1, 3), ID(3, 0)}), 1);
    auto r = dag.complete_change_lamport(c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "The given ID (0@3) is not contained by the doc");
    EXPECT_EQ(c.lamport, 4u); // raised by the known dependency already
    EXPECT_EQ(dag.get_change_lamport_from_deps(c.deps), std::nullopt);
    EXPECT_EQ(dag.get_change_lamport_from_deps(Frontiers(ID(1, 1))), 2u);
    EXPECT_EQ(dag.get_change_lamport_from_deps(Frontiers()), 0u);
}

TEST(AppDag, VersionVectorsAndConversions) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 3), false);
    dag.handle_new_change(make_change(2, 0, 0, Frontiers(), 2), false);
    dag.handle_new_change(make_change(3, 0, 3, Frontiers(std::vector<ID>{ID(1, 2), ID(2, 1)}), 1), false);
    EXPECT_EQ(dag.get_vv(ID(1, 2))->to_vv(), (VersionVector{{1, 3}}));
    EXPECT_EQ(dag.get_vv(ID(3, 0))->to_vv(), (VersionVector{{1, 3}, {2, 2}, {3, 1}}));
    EXPECT_EQ(dag.frontiers_to_vv(Frontiers(std::vector<ID>{ID(1, 1), ID(2, 0)})),
              (VersionVector{{1, 2}, {2, 1}}));
    EXPECT_EQ(dag.frontiers_to_vv(Frontiers(ID(7, 0))), std::nullopt);
    EXPECT_EQ(dag.vv_to_frontiers(VersionVector{{1, 3}, {2, 2}, {3, 1}}), Frontiers(ID(3, 0)));
    EXPECT_EQ(dag.vv_to_frontiers(VersionVector{{1, 0}}), Frontiers());
    EXPECT_EQ(dag.vv_to_frontiers(VersionVector{{1, 2}, {2, 1}}),
              Frontiers(std::vector<ID>{ID(1, 1), ID(2, 0)}));
    EXPECT_EQ(dag.cmp_version(ID(1, 1), ID(1, 2)), VvOrdering::Less);
    EXPECT_EQ(dag.cmp_version(ID(1, 2), ID(2, 0)), std::nullopt);
    EXPECT_EQ(dag.cmp_version(ID(3, 0), ID(2, 0)), VvOrdering::Greater);
    EXPECT_EQ(dag.cmp_frontiers(Frontiers(ID(1, 2)), Frontiers(ID(2, 1))).value(),
              std::optional<VvOrdering>());
    EXPECT_EQ(dag.cmp_frontiers(Frontiers(ID(1, 2)), Frontiers(ID(9, 1))).error().to_string(),
              "The given Frontiers are not included by the doc");
    EXPECT_EQ(dag.cmp_with_frontiers(Frontiers()), VvOrdering::Greater);
    EXPECT_EQ(dag.cmp_with_frontiers(dag.frontiers()), VvOrdering::Equal);
    EXPECT_EQ(dag.cmp_with_frontiers(Frontiers(ID(1, 9))), VvOrdering::Less);
    EXPECT_TRUE(dag.has_version(Frontiers()));
    EXPECT_TRUE(dag.has_version(Frontiers(ID(2, 1))));
    EXPECT_FALSE(dag.has_version(Frontiers(ID(2, 2))));
    EXPECT_FALSE(dag.is_in_trimmed_history(Frontiers()));
}

TEST(AppDag, VersionVectorOfRedundantDepsIsComputedOnce) {
    // Deps where one lies in the other's past: the node below is reached
    // twice before it is computed.
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 1), false);
    dag.handle_new_change(make_change(2, 0, 1, Frontiers(ID(1, 0)), 1), false);
    dag.handle_new_change(make_change(3, 0, 2, Frontiers(std::vector<ID>{ID(1, 0), ID(2, 0)}), 1), false);
    EXPECT_EQ(dag.get_vv(ID(3, 0))->to_vv(), (VersionVector{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(AppDag, TravelAncestors) {
    AppDag dag;
    dag.handle_new_change(make_change(1, 0, 0, Frontiers(), 2), false);
    dag.handle_new_change(make_change(2, 0, 2, Frontiers(ID(1, 1)), 2), false);
    dag.handle_new_change(make_change(1, 2, 4, Frontiers(ID(2, 1)), 1), false);
    std::vector<ID> seen;
    dag.travel_ancestors(ID(1, 2), [&](const AppDagNode& n) {
        seen.push_back(n->id_start());
        return false;
    });
    EXPECT_EQ(seen, (std::vector<ID>{ID(1, 2), ID(2, 0), ID(1, 0)}));
    seen.clear();
    dag.travel_ancestors(ID(2, 0), [&](const AppDagNode& n) {
        seen.push_back(n->id_start());
        return true;
    });
    EXPECT_EQ(seen, (std::vector<ID>{ID(2, 0)}));
}

TEST(AppDag, RemoveIncludedFrontiers) {
    VersionVector ends{{1, 5}, {2, 3}};
    const std::vector<ID> deps{ID(1, 3), ID(2, 2)};
    dag::remove_included_frontiers(ends, deps);
    EXPECT_EQ(ends, (VersionVector{{1, 5}}));
}

// Eager graph against a lazily loaded one over the same random history.
TEST(AppDag, RandomHistoriesAgainstModel) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 30; ++round) {
        const test::History h = test::History::random(rng, 1 + int(rng() % 4), 5 + int(rng() % 25));
        AppDag eager;
        for (const Change& c : h.changes) {
            eager.handle_new_change(c, false);
        }
        const VersionVector total = h.total();
        ASSERT_EQ(eager.vv(), total);
        ASSERT_EQ(eager.frontiers(), h.frontiers_of(total));
        eager.check_dag_correctness();

        auto store = std::make_shared<test::FakeNodeStore>(h.changes, rng);
        AppDag lazy(store);
        ASSERT_TRUE(lazy.set_loaded_version(total, eager.frontiers(), std::nullopt));
        EXPECT_EQ(lazy.total_parsed_dag_node(), 0u);
        for (int q = 0; q < 20 && !h.op_vv.empty(); ++q) {
            auto it = h.op_vv.begin();
            std::advance(it, rng() % h.op_vv.size());
            const ID id = it->first;
            const AppDag& dag = (q % 2 == 0) ? static_cast<const AppDag&>(lazy) : eager;
            ASSERT_EQ(dag.get_lamport(id), h.op_lamport.at(id)) << id;
            ASSERT_EQ(dag.get_vv(id)->to_vv(), it->second) << id;
            const VersionVector& view = h.views[rng() % h.views.size()];
            ASSERT_EQ(dag.vv_to_frontiers(view), h.frontiers_of(view));
            ASSERT_EQ(dag.frontiers_to_vv(h.frontiers_of(view)), view);
        }
        lazy.check_dag_correctness();
        EXPECT_TRUE(lazy.unparsed_vv().empty());
        EXPECT_TRUE(lazy.unhandled_dep_points().empty());
    }
}

TEST(AppDag, LazyLoadingWalksBlocksNewestFirst) {
    // Peer 1 in three blocks of one change each; peer 2 depends on 1's op 1.
    std::vector<Change> changes{make_change(1, 0, 0, Frontiers(), 2),
                                make_change(2, 0, 2, Frontiers(ID(1, 1)), 1),
                                make_change(1, 2, 3, Frontiers(std::vector<ID>{ID(1, 1), ID(2, 0)}), 2),
                                make_change(1, 4, 5, Frontiers(ID(1, 3)), 2)};
    class OneBlockEach final : public DagNodeSource {
    public:
        explicit OneBlockEach(std::vector<Change> c) : changes(std::move(c)) {}
        std::optional<std::vector<AppDagNode>> get_dag_nodes_that_contains(ID id) const override {
            ++calls;
            for (const Change& c : changes) {
                if (c.id_span().contains(id)) {
                    return std::vector<AppDagNode>{AppDagNode(AppDagNodeInner{
                        c.id.peer, c.id.counter, c.lamport, c.deps, std::nullopt, false, c.atom_len()})};
                }
            }
            return std::nullopt;
        }
        std::vector<Change> changes;
        mutable int calls = 0;
    };
    auto store = std::make_shared<OneBlockEach>(changes);
    AppDag dag(store);
    ASSERT_TRUE(dag.set_loaded_version(VersionVector{{1, 6}, {2, 1}}, Frontiers(ID(1, 5)), std::nullopt));
    EXPECT_EQ(dag.get_lamport(ID(2, 0)), 2u);
    // Peer 2's node depends on the middle of an unloaded part of peer 1.
    EXPECT_EQ(dag.unhandled_dep_points(), (std::set<ID>{ID(1, 1)}));
    EXPECT_EQ(dag.get_lamport(ID(1, 2)), 3u);
    EXPECT_EQ(dag.unparsed_vv(), (VersionVector{{1, 2}}));
    EXPECT_EQ(dag.get_lamport(ID(1, 0)), 0u);
    EXPECT_TRUE(dag.unparsed_vv().empty());
    EXPECT_TRUE(dag.unhandled_dep_points().empty());
    EXPECT_EQ(dag.debug_dump(), "1:0+2s 1:2+2 1:4+2 2:0+1s");
    EXPECT_EQ(store->calls, 4);
    dag.check_dag_correctness();
}

TEST(AppDag, StoreThatCannotSupplyPromisedNodesStops) {
    class Empty final : public DagNodeSource {
    public:
        std::optional<std::vector<AppDagNode>> get_dag_nodes_that_contains(ID) const override {
            return std::nullopt;
        }
    };
    AppDag dag(std::make_shared<Empty>());
    ASSERT_TRUE(dag.set_loaded_version(VersionVector{{1, 3}}, Frontiers(ID(1, 2)), std::nullopt));
    try {
        (void)dag.get(ID(1, 0));
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "unparsed vv don't match with change store. Id:2@1 is not in change store");
    }
}

TEST(AppDag, ShallowDocument) {
    // Kept history starts at 1's op 3 (deps (1, 2) in the trimmed part).
    std::vector<Change> changes{make_change(1, 3, 3, Frontiers(ID(1, 2)), 2),
                                make_change(2, 0, 5, Frontiers(ID(1, 4)), 1)};
    std::mt19937 rng(1);
    auto store = std::make_shared<test::FakeNodeStore>(changes, rng);
    AppDag dag(store);
    const VersionVector start_vv{{1, 3}};
    ASSERT_TRUE(dag.set_loaded_version(VersionVector{{1, 5}, {2, 1}}, Frontiers(ID(2, 0)),
                                       ShallowStart{start_vv, Frontiers(ID(1, 3))}));
    EXPECT_TRUE(dag.is_shallow());
    EXPECT_EQ(dag.shallow_root_frontiers_deps(), Frontiers(ID(1, 2)));
    EXPECT_EQ(dag.get(ID(1, 1)), std::nullopt);
    EXPECT_EQ(dag.frontiers_to_vv(Frontiers(ID(1, 2))), start_vv);
    EXPECT_EQ(dag.vv_to_frontiers(VersionVector{{1, 2}}), Frontiers(ID(1, 3)));
    EXPECT_EQ(dag.get_vv(ID(2, 0))->to_vv(), (VersionVector{{1, 5}, {2, 1}}));
    EXPECT_TRUE(dag.has_version(Frontiers(ID(1, 3))));
    EXPECT_FALSE(dag.has_version(Frontiers()));
    EXPECT_TRUE(dag.is_in_trimmed_history(Frontiers(ID(1, 1))));
    EXPECT_FALSE(dag.is_in_trimmed_history(Frontiers(ID(2, 0))));
    dag.check_dag_correctness();

    AppDag bad(store);
    auto r = bad.set_loaded_version(VersionVector{{1, 5}, {2, 1}}, Frontiers(ID(2, 0)),
                                    ShallowStart{start_vv, Frontiers(std::vector<ID>{ID(1, 3), ID(2, 0)})});
    EXPECT_FALSE(r);
}

} // namespace
} // namespace kivo
