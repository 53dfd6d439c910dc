#pragma once

// CausalIter: the node slices between a start version and a set of target
// spans, in an order where every slice comes after the slices it depends
// on. Diff calculation applies changes in this order.
//
// Each slice waits for its dependencies that lie inside the target spans;
// once they are yielded it becomes ready. Among slices made ready by one
// step, one of the yielded slice's peer comes first, then the smallest
// (peer, counter). The graph must hold every id the targets name; it is
// borrowed for the iterator's lifetime.

#include "kivo-internal/oplog/app_dag_node.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/oplog/kivo_dag.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kivo {

class CausalIter {
public:
    // The node's operations at offsets [from, to).
    struct Item {
        AppDagNode node;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };

    CausalIter(const AppDag& dag, Frontiers start, const std::unordered_map<PeerID, CounterSpan>& target);

    [[nodiscard]] std::optional<Item> next();
    // The start version; after each step the last operation yielded.
    [[nodiscard]] const Frontiers& position() const { return position_; }

private:
    const AppDag* graph_;
    Frontiers position_;
    std::vector<ID> ready_;
    std::unordered_map<PeerID, CounterSpan> remaining_;
    std::unordered_map<ID, std::size_t> waiting_counts_;
    std::map<ID, std::vector<ID>> dependents_;
};

} // namespace kivo
