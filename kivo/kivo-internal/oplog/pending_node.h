#pragma once

// The work item of the causal graph's ancestor walk. The walk keeps its
// pending nodes in a max-priority queue and takes first the node whose last
// operation has the highest Lamport time, then the one of the higher peer.

#include "kivo-internal/oplog/app_dag_node.h"

#include <compare>
#include <cstdint>

namespace kivo {

struct PendingNode {
    AppDagNode node;

    // Lamport time of the node's last operation (32-bit wrap-around).
    [[nodiscard]] Lamport last_lamport() const { return Lamport(node->lamport + Lamport(node->len) - 1); }

    friend std::strong_ordering operator<=>(const PendingNode& a, const PendingNode& b) {
        if (auto c = a.last_lamport() <=> b.last_lamport(); c != 0) {
            return c;
        }
        return a.node->peer <=> b.node->peer;
    }
    friend bool operator==(const PendingNode& a, const PendingNode& b) {
        return a.last_lamport() == b.last_lamport() && a.node->peer == b.node->peer;
    }
};

} // namespace kivo
