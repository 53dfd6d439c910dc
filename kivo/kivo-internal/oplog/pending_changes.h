#pragma once

// Imported changes that wait for their dependencies.
//
// A change is filed under the one id it waits for: (peer, counter) in
// `changes`, in filing order. When changes are applied, the ids of their
// last operations are offered (OpLog::apply_ready_pending); the changes
// filed at or below an offered id of that peer are tried again, and what
// they in turn apply is offered as well (depth first), until nothing more
// applies. A tried change that still waits is filed again under its next
// missing id. Lives as long as its op log; never persisted or exported.
//
// The state of one change against the op log's version vector is
// `PendingStatus` (remote_change.h's ImportStatus): Known (AlreadyApplied,
// nothing new), Waiting (Pending, on `pending_on`) or Ready (CanApply).

#include "kivo-common/id.h"
#include "kivo-internal/change.h"
#include "kivo-internal/remote_change.h"

#include <cstddef>
#include <map>
#include <unordered_map>
#include <vector>

namespace kivo {

using PendingStatus = ImportStatus;

[[nodiscard]] inline PendingStatus pending_status_of(const VersionVector& vv, const Change& change) {
    return pending_changes::import_status(vv, change.id, change.ops.elements(), change.deps);
}

class PendingChanges {
public:
    // Files the change under the id it waits for.
    void file(ID waiting_for, Change change);
    // Takes out every list filed under (peer, 0..=counter), in key order.
    [[nodiscard]] std::vector<Change> take_released(ID id);
    [[nodiscard]] bool empty() const { return changes_.empty(); }
    // Number of waiting changes.
    [[nodiscard]] std::size_t size() const;
    // "PendingChanges { changes: {peer: {counter: n, ...}, ...} }"
    [[nodiscard]] std::string debug_string() const;

private:
    std::unordered_map<PeerID, std::map<Counter, std::vector<Change>>> changes_;
};

} // namespace kivo
