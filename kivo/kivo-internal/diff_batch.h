#pragma once
// Per-container diffs between two versions, with the order in which they
// are applied (the order containers were first met). Applying a batch to a
// document turns it into local operations (KivoDoc::apply_diff_batch).
//
// Invariant: every id of `order` has its diff in `cid_to_events`, and no id
// appears twice; a batch that breaks it is an internal error when applied.

#include "kivo-common/container_id.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/doc_event.h"

#include <unordered_map>
#include <vector>

namespace kivo {

// Container ids named in a diff, to the ids of the containers made for
// them in this document. Chains are followed to their end.
using ContainerRemap = std::unordered_map<ContainerID, ContainerID>;

// Follows the table from `id` while it has an entry.
[[nodiscard]] ContainerID resolve_remap(const ContainerRemap& remap, ContainerID id);

struct DiffBatch {
    std::unordered_map<ContainerID, Diff> cid_to_events;
    std::vector<ContainerID> order;

    // One entry per container diff of the events, in their order; a
    // container met twice stops ("assertion failed: old.is_none()").
    [[nodiscard]] static DiffBatch from_events(const std::vector<DocDiff>& events);
    void push(ContainerID id, Diff diff);
    [[nodiscard]] bool empty() const { return order.empty(); }

    // Makes this batch apply after `other`: each diff of a container both
    // batches change is transformed over the other's (with left_prior,
    // this batch's insertions and map entries win).
    void transform(const DiffBatch& other, bool left_prior);
    // This batch followed by `other`: diffs of a container in both are
    // composed; containers only `other` changes are appended in its order.
    void compose(const DiffBatch& other);
};

} // namespace kivo
