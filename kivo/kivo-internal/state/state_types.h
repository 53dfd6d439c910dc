#pragma once

// The arguments and results shared by every container state's operations
// (the interface itself is described in container_state.h).

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/txn.h"
#include "kivo-internal/value_or_handler.h"

#include <memory>
#include <span>
#include <vector>

namespace kivo {

class InternalDiff;

// What a state may reach of its document: the arena (the shared value store
// that list diffs name ranges of, and the registry that gives child
// containers their index) and a weak handle of the document itself, which
// handlers of child containers in events keep alive. A default DocRef has
// neither; states then answer child containers as plain container values.
struct DocRef {
    const SharedArena* arena = nullptr;
    std::weak_ptr<const void> doc;

    // A value as events carry it: a container value becomes a handler of
    // that child, registered in the arena when new; other values stay plain
    // (and so does everything when there is no arena).
    [[nodiscard]] ValueOrHandler convert(KivoValue value) const;
};

// Passed to apply_diff and apply_diff_and_convert.
struct DiffApplyContext {
    DocRef doc;
    DiffMode mode = DiffMode::Linear;
};

// The result of applying one local operation: the child containers it
// removed from the state (deleted from a list, replaced or deleted in a map).
struct ApplyLocalOpReturn {
    std::vector<ContainerID> deleted_containers;
};

// What decode_snapshot_fast may read besides the body: the document's
// configuration and peer (rich text and tree use them, the others do not).
struct StateDecodeContext {
    Configure config;
    PeerID peer = 0;
};

// The value part read from the front of a fast-snapshot body, and the bytes
// of the body that follow it (they borrow the body).
struct DecodedValue {
    KivoValue value;
    std::span<const std::uint8_t> rest;
};

} // namespace kivo
