#include "kivo-internal/oplog/app_dag_node.h"
#include "kivo-rle/rle.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivo {
namespace {

static_assert(rle::Sliceable<AppDagNode>);
static_assert(rle::HasLength<AppDagNode>);

AppDagNode node(Frontiers deps, std::optional<ImVersionVector> vv, bool has_succ = false) {
    return AppDagNode(AppDagNodeInner{7, 10, 100, std::move(deps), std::move(vv), has_succ, 8});
}

TEST(AppDagNode, WholeSliceIsACopyInANewRecord) {
    Frontiers deps(std::vector<ID>{ID(1, 4), ID(2, 9)});
    AppDagNode n = node(deps, ImVersionVector{{7, 3}, {1, 5}});
    AppDagNode s = n.slice(0, 8);
    EXPECT_FALSE(s.same_record(n));
    EXPECT_EQ(s->peer, 7u);
    EXPECT_EQ(s->cnt, 10);
    EXPECT_EQ(s->lamport, 100u);
    EXPECT_EQ(s->len, 8u);
    EXPECT_FALSE(s->has_succ);
    EXPECT_TRUE(s->deps.shares_list_with(n->deps));
    ASSERT_TRUE(s->vv);
    EXPECT_EQ(s->vv->get(7), 10);
    EXPECT_EQ(s->vv->get(1), 5);
    // The node read is unchanged.
    EXPECT_EQ(n->vv->get(7), 3);
}

TEST(AppDagNode, InnerSliceDependsOnThePreviousOperation) {
    AppDagNode n = node(Frontiers(ID(3, 3)), ImVersionVector{{7, 10}}, false);
    AppDagNode s = n.slice(3, 5);
    ASSERT_EQ(s->deps.size(), 1u);
    EXPECT_EQ(s->deps.ids()[0], ID(7, 12));
    EXPECT_EQ(s->cnt, 13);
    EXPECT_EQ(s->lamport, 103u);
    EXPECT_EQ(s->len, 2u);
    EXPECT_TRUE(s->has_succ); // stops short of the end, whatever the node's own flag
    EXPECT_EQ(s->vv->get(7), 13);

    AppDagNode tail = n.slice(3, 8);
    EXPECT_FALSE(tail->has_succ);
    AppDagNode tail_of_succ = node(Frontiers(), std::nullopt, true).slice(8, 8);
    EXPECT_TRUE(tail_of_succ->has_succ);
    EXPECT_EQ(tail_of_succ->len, 0u);
}

TEST(AppDagNode, WithoutVersionVectorTheSliceHasNone) {
    AppDagNode n = node(Frontiers(), std::nullopt);
    EXPECT_FALSE(n.slice(0, 8)->vv);
    EXPECT_FALSE(n.slice(2, 4)->vv);
    EXPECT_TRUE(n.slice(0, 4)->deps.empty());
}

TEST(AppDagNode, CounterArithmeticAtTheLimits) {
    const Counter max = std::numeric_limits<Counter>::max();
    AppDagNode n(AppDagNodeInner{9, max - 1, std::numeric_limits<Lamport>::max(), Frontiers(),
                                 ImVersionVector{}, false, 10});
    AppDagNode s = n.slice(4, 6);
    // Dependency counters saturate; the run's own counter and Lamport wrap.
    EXPECT_EQ(s->deps.ids()[0], ID(9, max));
    EXPECT_EQ(s->cnt, Counter(std::uint32_t(max - 1) + 4u));
    EXPECT_EQ(s->lamport, 3u);
    EXPECT_EQ(s->vv->get(9), s->cnt);
}

} // namespace
} // namespace kivo
