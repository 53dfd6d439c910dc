#pragma once
// The operations to undo and to apply to go from one version to another.
//
// `retreat` holds, per peer, the counters `from` has and `to` lacks;
// `forward` those `to` has and `from` lacks. The walk takes node runs
// newest first from both versions at once and ends as soon as nothing
// queued belongs to only one side, so it reads the causal graph only back
// to where the two histories meet. Two versions on one peer's linear
// history are answered without a walk.
//
// Runs reached from both sides trim the maps from their start; a trim can
// pass an entry's end, and such an entry comes out as the empty span at its
// end, never as an inverted one.
//
// The caller holds the op log's lock. None when an id of either version, or
// a dependency the walk reaches, is not in the graph.

#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/oplog/kivo_dag.h"
#include "kivo-internal/version.h"

#include <optional>

namespace kivo::dag {

[[nodiscard]] std::optional<VersionVectorDiff>
spans_between_versions(const AppDag& dag, const Frontiers& from, const Frontiers& to);

} // namespace kivo::dag
