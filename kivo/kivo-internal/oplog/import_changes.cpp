#include "kivo-internal/oplog/import_changes.h"

#include <limits>

namespace kivo {

std::expected<ImportChangesResult, KivoError> import_changes_to_oplog(std::vector<Change> changes,
                                                                      OpLog& oplog) {
    ImportChangesResult result;
    for (Change& change : changes) {
        const PeerID peer = change.id.peer;
        const std::int64_t start = change.id.counter;
        const std::int64_t end = start + std::int64_t(change.atom_len());
        const auto known = oplog.vv().get(peer);
        if ((known && *known >= end) || (!known && end <= 0)) {
            continue;
        }
        for (const ID& dep : change.deps.ids()) {
            if (dep.peer == peer && dep.counter != start - 1) {
                return std::unexpected(KivoError(KivoError::DecodeDataCorruptionError{}));
            }
        }
        if (oplog.dag().is_in_trimmed_history(change.deps)) {
            result.changes_before_shallow_root.push_back(std::move(change));
            continue;
        }
        result.latest_ids.emplace_back(
            peer, Counter(std::min<std::int64_t>(end - 1, std::numeric_limits<Counter>::max())));
        auto lamport = oplog.dag().get_change_lamport_from_deps(change.deps);
        // A change that does not continue its peer's known counters waits
        // for the ones before it, even when its deps are known.
        if (!lamport || start > known.value_or(0)) {
            result.pending_changes.push_back(std::move(change));
            continue;
        }
        change.lamport = *lamport;
        auto rest = oplog.trim_known_prefix(std::move(change));
        if (!rest) {
            continue;
        }
        result.imported.extends_to_include_id_span(rest->id_span());
        oplog.insert_new_change(std::move(*rest), false);
    }
    return result;
}

} // namespace kivo
