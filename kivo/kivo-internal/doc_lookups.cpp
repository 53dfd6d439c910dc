#include "kivo-internal/doc_lookups.h"

namespace kivo {

std::expected<void, std::string> check_snapshot_import(bool in_txn, const SharedArena& arena,
                                                       bool extra_reference_empty, bool store_can_import) {
    if (in_txn) {
        return std::unexpected(std::string("State is in txn"));
    }
    if (!arena.can_import_snapshot() || !extra_reference_empty || !store_can_import) {
        return std::unexpected(std::string("State is not empty, cannot import snapshot directly"));
    }
    return {};
}

} // namespace kivo
