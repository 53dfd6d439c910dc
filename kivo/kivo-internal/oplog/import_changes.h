#pragma once

// Adding decoded changes (from an updates body, a snapshot imported into a
// non-empty document, or JSON changes) to the op log.
//
// Each change whose dependencies are known gets its Lamport time from them
// and is inserted (less any prefix the log knows); the others are returned
// to the caller, which files them as pending after offering the applied
// ids (OpLog::apply_ready_pending). Callers pass the changes sorted by
// Lamport time.

#include "kivo-common/error.h"
#include "kivo-internal/change.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/version.h"

#include <expected>
#include <unordered_set>
#include <vector>

namespace kivo {

struct ImportChangesResult {
    // The last id of every change considered (not known already, not
    // before the shallow root).
    std::vector<ID> latest_ids;
    // Changes whose dependencies (or whose peer's earlier changes) are not
    // known yet, unchanged.
    std::vector<Change> pending_changes;
    // Changes that depend on history a shallow document no longer holds.
    std::vector<Change> changes_before_shallow_root;
    // Per peer, what was actually inserted.
    VersionRange imported;
};

// Changes that cannot come from a valid history refuse the whole import
// with DecodeDataCorruptionError, and the op log stays as it was: a
// dependency with a negative counter, one on its own peer's operation other
// than the one just before, a change whose dependencies are all known while
// its peer's previous operation is not, or a change inserted now that does
// not come after its peer's previous operation (neither directly nor
// through its other dependencies). Changes that wait as pending are
// checked again by the same rule when they are released.
[[nodiscard]] std::expected<ImportChangesResult, KivoError>
import_changes_to_oplog(std::vector<Change> changes, OpLog& oplog);

// What the causal graph cannot tell, checked on the stored operations of
// `spans` (which the log holds): no operation acts on a root container of
// a kind this engine does not know (nothing would list the root: it would
// read as null and vanish from the next snapshot), every movable-list move
// or set names an element that an insert of the same container made before
// it (earlier on its own peer, or in its change's causal past), and every
// tree operation acts on a node, and moves it under a parent, that a tree
// operation of the same container created before it, and every style end
// follows its style start in the same text.
// DecodeError naming the operation otherwise. `used` gains the container
// of every operation looked at.
[[nodiscard]] std::expected<void, KivoError> check_stored_ops(const OpLog& oplog,
                                                              const std::vector<IdSpan>& spans,
                                                              std::unordered_set<ContainerIdx>& used);

// The rule above for one change against the op log as it is: whether the
// change may wait or be inserted now without breaking the causal graph.
// DecodeDataCorruptionError when it may not.
[[nodiscard]] std::expected<void, KivoError> check_change_fits(const Change& change, const OpLog& oplog);

} // namespace kivo
