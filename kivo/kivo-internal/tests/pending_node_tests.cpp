#include "kivo-internal/oplog/pending_node.h"

#include <gtest/gtest.h>

#include <queue>

namespace kivo {
namespace {

PendingNode pending(PeerID peer, Lamport lamport, std::uint64_t len) {
    return PendingNode{AppDagNode(AppDagNodeInner{peer, 0, lamport, Frontiers(), std::nullopt, false, len})};
}

TEST(PendingNode, OrdersByLastLamportThenPeer) {
    EXPECT_LT(pending(5, 10, 3), pending(6, 8, 5));
    EXPECT_EQ(pending(5, 10, 3), pending(5, 8, 5));
    EXPECT_GT(pending(1, 20, 1), pending(9, 8, 5));
    // Wrap-around: a node ending past the 32-bit range sorts low.
    EXPECT_LT(pending(1, 4294967295u, 2), pending(1, 0, 2));

    std::priority_queue<PendingNode> queue;
    queue.push(pending(3, 1, 1));
    queue.push(pending(2, 10, 3));
    queue.push(pending(7, 8, 5));
    EXPECT_EQ(queue.top().node->peer, 7u);
    queue.pop();
    EXPECT_EQ(queue.top().node->peer, 2u);
}

} // namespace
} // namespace kivo
