#pragma once

// What the causal graph needs of the change store: the graph nodes of the
// change block that holds an operation. A document opened from a snapshot
// keeps its history in the change store and the graph loads nodes from it
// on demand.

#include "kivo-common/id.h"
#include "kivo-internal/oplog/app_dag_node.h"

#include <optional>
#include <vector>

namespace kivo {

class DagNodeSource {
public:
    virtual ~DagNodeSource() = default;
    // The nodes of the block holding `id`, one peer, in counter order,
    // consecutive and merged where they form one run; none when no block
    // holds it. Called with no graph lock held.
    [[nodiscard]] virtual std::optional<std::vector<AppDagNode>> get_dag_nodes_that_contains(ID id) const = 0;
};

} // namespace kivo
