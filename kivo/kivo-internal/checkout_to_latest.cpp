#include "kivo-internal/checkout_to_latest.h"

namespace kivo {

std::expected<void, KivoError> checkout_to_latest(LatestCheckoutDoc& doc, bool flag) {
    const Frontiers frontiers = doc.oplog_frontiers();
    if (auto r = doc.apply_checkout_diff(frontiers, false, flag); !r) {
        return r;
    }
    doc.emit_events();
    if (doc.detached_editing()) {
        doc.new_random_peer();
    }
    doc.set_detached(false);
    return {};
}

} // namespace kivo
