#pragma once

// The shared ancestor of two versions, and how the diff between them is to
// be walked.
//
// `find_shared_ancestor(dag, a, b)` returns a version that both a and b
// contain, as close to them as one backward sweep over node runs finds it
// (or the empty version), with a mode: Linear when a is an earlier point of
// b's single chain (a plain forward replay), ImportGreaterUpdates when a is
// empty and b is not one chain, Checkout otherwise. Import is never
// answered here; the op log picks it when b's version vector is greater.
//
// The sweep keeps a max-heap of (slices, side) entries, side 0 for a, 1
// for b, 2 for both, and repeatedly replaces the greatest slice by its
// earlier part or its dependencies, jumping by Lamport time, until every
// branch has converged into one entry.

#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/oplog/kivo_dag.h"
#include "kivo-internal/txn.h"

#include <compare>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

using DiffCalcMode = DiffMode;

namespace dag {

// The operations [start, start + len) of one node run; `deps` and
// `lamport` are the node's (the slice always starts at the node's start).
struct OrdIdSpan {
    Frontiers deps;
    PeerID peer = 0;
    Counter start = 0;
    std::uint64_t len = 0;
    Lamport lamport = 0;

    [[nodiscard]] Lamport lamport_last() const { return Lamport(lamport + Lamport(len) - 1); }
    [[nodiscard]] Counter ctr_last() const { return Counter(std::int64_t(start) + std::int64_t(len) - 1); }
    [[nodiscard]] ID id_last() const { return ID(peer, ctr_last()); }

    // By last Lamport time, then peer; of equal ones the shorter is greater.
    friend std::strong_ordering operator<=>(const OrdIdSpan& a, const OrdIdSpan& b);
    friend bool operator==(const OrdIdSpan& a, const OrdIdSpan& b) = default;
};

// Per id of f, the slice from its node's start up to the id, greatest
// first; none when an id has no node.
[[nodiscard]] std::optional<std::vector<OrdIdSpan>> spans_of_frontiers(const Frontiers& f, const AppDag& dag);

[[nodiscard]] std::pair<Frontiers, DiffCalcMode> find_shared_ancestor(const AppDag& dag, const Frontiers& a,
                                                                      const Frontiers& b);

} // namespace dag
} // namespace kivo
