#pragma once
// Stored changes in the portable form that leaves the document, and the
// import status of an incoming change against a version vector.
//
// A remote change names each op's container by its ContainerID and carries
// its inserted values and text by value, so it no longer depends on the
// document's arena.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kivo-common/id.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/version.h"

namespace kivo {

struct RemoteChange {
    ID id;
    Lamport lamport = 0;
    Frontiers deps;
    int64_t timestamp = 0;
    std::shared_ptr<const std::string> commit_msg; // shared with the stored change
    std::vector<RemoteOp> ops;
};

// One op of the arena form in remote form. Its container must be
// registered in the arena (stops otherwise).
[[nodiscard]] RemoteOp to_remote_op(const Op& op, const SharedArena& arena);

// The whole stored change that contains id, in remote form, or none.
// Store::get_change(id) gives a pointer-like handle to a stored change
// (fields id, lamport, deps, timestamp, commit_msg, ops) or none.
template <class Store>
[[nodiscard]] std::optional<RemoteChange> get_remote_change_at(const Store& store, const SharedArena& arena,
                                                               ID id) {
    auto change = store.get_change(id);
    if (!change) {
        return std::nullopt;
    }
    const auto& c = **change;
    RemoteChange out{c.id, c.lamport, c.deps, c.timestamp, c.commit_msg, {}};
    out.ops.reserve(c.ops.size());
    for (const Op& op : c.ops) {
        out.ops.push_back(to_remote_op(op, arena));
    }
    return out;
}

struct ImportStatus {
    enum class Kind : uint8_t { AlreadyApplied, CanApply, Pending };
    Kind kind = Kind::CanApply;
    ID pending_on; // the operation the change waits for, when Pending

    friend bool operator==(const ImportStatus&, const ImportStatus&) = default;
};

namespace pending_changes {

// The change starting at id with these ops and dependencies, against vv:
// already applied when vv holds its end, pending on (peer, start - 1) when
// vv has not reached its start, pending on the first dependency vv lacks,
// else it can apply. An op length past 32 bits stops.
[[nodiscard]] ImportStatus import_status(const VersionVector& vv, ID id, std::span<const Op> ops,
                                         const Frontiers& deps);

template <class Change>
[[nodiscard]] ImportStatus import_status(const VersionVector& vv, const Change& change) {
    return import_status(vv, change.id, std::span<const Op>(change.ops), change.deps);
}

} // namespace pending_changes

} // namespace kivo
