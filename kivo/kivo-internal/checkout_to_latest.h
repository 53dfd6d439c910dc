#pragma once

// Returning a detached document (its state checked out to an older
// version) to the op log's latest version, and re-attaching it. The batch
// import takes the same step.
//
// The document core supplies what the step touches through
// `LatestCheckoutDoc`; the op log's lock is held only while its frontiers
// are copied.

#include "kivo-common/error.h"
#include "kivo-internal/oplog/frontiers.h"

#include <expected>

namespace kivo {

class LatestCheckoutDoc {
public:
    virtual ~LatestCheckoutDoc() = default;
    // Takes the op log's lock, copies its frontiers, releases the lock.
    [[nodiscard]] virtual Frontiers oplog_frontiers() const = 0;
    // Moves the document state to `frontiers`.
    [[nodiscard]] virtual std::expected<void, KivoError>
    apply_checkout_diff(const Frontiers& frontiers, bool to_shrink_frontiers, bool flag) = 0;
    virtual void emit_events() = 0;
    [[nodiscard]] virtual bool detached_editing() const = 0;
    // A fresh peer id from the platform's secure random source.
    virtual void new_random_peer() = 0;
    virtual void set_detached(bool detached) = 0;
};

// Checks the state out at the op log's frontiers (passing false and
// `flag`), emits the events, takes a new peer when detached editing is on
// and clears the detached flag. A failed checkout is returned and nothing
// after it runs: the document stays detached.
[[nodiscard]] std::expected<void, KivoError> checkout_to_latest(LatestCheckoutDoc& doc, bool flag);

} // namespace kivo
