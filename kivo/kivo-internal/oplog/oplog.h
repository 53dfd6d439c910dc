#pragma once

// OpLog: a document's history. Every change committed locally or imported,
// the causal graph over them (AppDag), the change store holding them in
// blocks (ChangeStore) and the imported changes waiting for dependencies
// (PendingChanges).
//
// A change enters only through insert_new_change, in this order: the
// graph, the history cache (when one exists), the arena (containers the
// change's ops create, with their parents), the change store.
//
// The document owns one OpLog behind its op-log lock and holds that lock
// for every call; the history cache has a lock of its own, taken for its
// operations and while a change is inserted. The frontiers and version
// vector of the log are the graph's.

#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-internal/change.h"
#include "kivo-internal/dag/causal_iter.h"
#include "kivo-internal/dag/find_shared_ancestor.h"
#include "kivo-internal/oplog/change_store/change_store.h"
#include "kivo-internal/oplog/change_store/iter.h"
#include "kivo-internal/oplog/kivo_dag.h"
#include "kivo-internal/oplog/pending_changes.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/version.h"
#include "kivo-internal/wall_clock.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

// Per-container history kept for checkout and diffs; built by the diff and
// version code on demand. The op log feeds it every inserted change.
class HistoryCache {
public:
    virtual ~HistoryCache() = default;
    virtual void insert_by_new_change(const Change& change, const SharedArena& arena) = 0;
    // Drops the cached content.
    virtual void free() = 0;
};

// The document settings the op log reads; shared with the document's
// configuration, so a change there is seen here.
struct OpLogSettings {
    std::shared_ptr<std::atomic<bool>> record_timestamp = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> editable_detached_mode = std::make_shared<std::atomic<bool>>(false);
    // Seconds within which a peer's consecutive changes share one stored
    // change.
    ChangeStore::MergeInterval merge_interval = std::make_shared<std::atomic<std::int64_t>>(1000);
    std::shared_ptr<const WallClock> clock = system_wall_clock();
};

// What diff calculation walks: from the shared ancestor of two versions,
// the changes up to both, in causal order.
struct CausalWalk {
    VersionVector lca_vv;
    VersionVector merged_vv;
    DiffCalcMode mode = DiffCalcMode::Checkout;
    CausalIter iter;
    std::optional<CausalIter::Item> current;
    // The version just before the operation being applied; shared with the
    // calculators of one call.
    std::shared_ptr<VersionVector> current_vv;
};

struct SizeDiagnosis {
    std::size_t changes = 0;
    std::size_t ops = 0;
    std::size_t atoms = 0;
    std::size_t dag_nodes = 0;
    friend bool operator==(const SizeDiagnosis&, const SizeDiagnosis&) = default;
};

class OpLog {
public:
    explicit OpLog(SharedArena arena = SharedArena(), OpLogSettings settings = {});
    OpLog(const OpLog&) = delete;
    OpLog& operator=(const OpLog&) = delete;

    [[nodiscard]] const AppDag& dag() const { return dag_; }
    [[nodiscard]] AppDag& dag() { return dag_; }
    [[nodiscard]] const ChangeStore& change_store() const { return change_store_; }
    [[nodiscard]] ChangeStore& change_store() { return change_store_; }
    [[nodiscard]] const SharedArena& arena() const { return arena_; }
    [[nodiscard]] const Frontiers& frontiers() const { return dag_.frontiers(); }
    [[nodiscard]] const VersionVector& vv() const { return dag_.vv(); }
    [[nodiscard]] const OpLogSettings& settings() const { return settings_; }
    [[nodiscard]] const PendingChanges& pending_changes() const { return pending_changes_; }
    [[nodiscard]] bool is_empty() const { return dag_.vv().empty() && pending_changes_.empty(); }

    // ---- insertion ------------------------------------------------------------
    // Adds a change whose deps are known and whose Lamport time is set.
    void insert_new_change(Change change, bool from_local);
    void import_local_change(Change change) { insert_new_change(std::move(change), true); }
    // The part of the change the log does not know yet, or none.
    [[nodiscard]] std::optional<Change> trim_known_prefix(Change change) const;
    void set_uncommitted_change(std::optional<Change> change) { uncommitted_change_ = std::move(change); }
    [[nodiscard]] std::optional<Change> get_uncommitted_change_in_span(const IdSpan& span) const;

    // ---- pending changes --------------------------------------------------------
    // Files each change under the id it waits for. A change that no longer
    // waits (its dependency arrived in the same import) is applied, or
    // dropped when it is known.
    std::expected<void, KivoError> add_pending_changes(std::vector<Change> changes);
    // Offers the ids of just-applied changes (a stack) to the waiting
    // changes; `imported`, when given, is widened by what is applied.
    // Both check every change they file or apply by the import rule
    // (check_change_fits): one that would break the causal graph is
    // dropped, what waits on it keeps waiting, the others go on, and the
    // first refusal (DecodeDataCorruptionError) is returned for the
    // importer to report.
    std::expected<void, KivoError> apply_ready_pending(std::vector<ID> ids, VersionRange* imported);
    // Puts back the waiting changes a refused import started from.
    void restore_pending_changes(PendingChanges pending) { pending_changes_ = std::move(pending); }

    // ---- checks for a new local transaction ---------------------------------------
    [[nodiscard]] std::expected<void, KivoError> check_id_is_next(PeerID peer, Counter counter,
                                                                  const Frontiers& frontiers) const;
    [[nodiscard]] Timestamp get_timestamp_for_next_txn() const;

    // ---- lookups ----------------------------------------------------------------------
    [[nodiscard]] ID next_id(PeerID peer) const { return ID(peer, dag_.vv().get_or_zero(peer)); }
    [[nodiscard]] std::size_t len_changes() const { return change_store_.change_num(); }
    [[nodiscard]] std::optional<BlockChangeRef> get_change_at(ID id) const {
        return change_store_.get_change(id);
    }
    [[nodiscard]] std::optional<Frontiers> get_deps_of(ID id) const;
    [[nodiscard]] std::optional<Lamport> get_lamport_at(ID id) const;
    [[nodiscard]] Lamport get_change_lamport(ID id) const;
    [[nodiscard]] Lamport get_last_op_lamport(ID id) const;
    [[nodiscard]] std::optional<Op> get_op_at(ID id) const;
    [[nodiscard]] std::optional<ID> idlp_to_id(PeerID peer, Lamport lamport) const;
    [[nodiscard]] std::optional<BlockChangeRef> get_change_with_lamport_lte(PeerID peer,
                                                                            Lamport lamport) const {
        return change_store_.get_change_by_lamport_lte(IdLp(peer, lamport));
    }
    // One piece per graph node the span crosses, with its deps.
    [[nodiscard]] std::vector<std::pair<IdSpan, Frontiers>> split_span_by_deps(const IdSpan& span) const;
    // The operations of the span, cut to it.
    [[nodiscard]] std::vector<Op> iter_ops(const IdSpan& span) const;
    // The changes between two versions, newest first.
    [[nodiscard]] MergedChangeIter iter_changes_rev(const VersionVector& from,
                                                    const VersionVector& to) const {
        return MergedChangeIter::new_change_iter_rev(change_store_, from, to);
    }
    // The spans by which a exceeds b.
    [[nodiscard]] static std::vector<IdSpan> iter_spans_beyond(const VersionVector& a,
                                                               const VersionVector& b) {
        return a.sub_iter(b);
    }
    [[nodiscard]] Timestamp get_greatest_timestamp(const Frontiers& frontiers) const;
    [[nodiscard]] Timestamp get_timestamp_of_version(const Frontiers& frontiers) const;

    // ---- versions and export -------------------------------------------------------
    [[nodiscard]] VvOrdering cmp_with_frontiers(const Frontiers& frontiers) const {
        return dag_.cmp_with_frontiers(frontiers);
    }
    void check_dag_correctness() const { dag_.check_dag_correctness(); }
    [[nodiscard]] SharedBytes encode_change_store();
    [[nodiscard]] std::optional<SharedBytes> export_change_store_until(const Frontiers& frontiers);
    // A new op log over the same arena and settings holding exactly the
    // history up to `frontiers` (a version of this log, the shallow start
    // kept), without the waiting changes or the history cache. What a
    // refused import rolls back to.
    [[nodiscard]] std::unique_ptr<OpLog> copy_until(const Frontiers& frontiers);
    [[nodiscard]] CausalWalk iter_from_lca_causally(const VersionVector& before_vv,
                                                    const Frontiers& before_frontiers,
                                                    const VersionVector& after_vv,
                                                    const Frontiers& after_frontiers) const;

    // ---- history cache -------------------------------------------------------------
    void set_history_cache(std::unique_ptr<HistoryCache> cache);
    [[nodiscard]] bool has_history_cache() const;
    void free_history_cache();
    // Runs `use` on the history cache under its lock, creating the cache
    // with `make` first when there is none.
    void with_history_cache(const std::function<std::unique_ptr<HistoryCache>()>& make,
                            const std::function<void(HistoryCache&)>& use) const;

    // ---- diagnostics -----------------------------------------------------------------
    // Prints "total changes: ", "total ops: ", "total atom ops: ",
    // "total dag node: " lines with their counts on standard output.
    SizeDiagnosis diagnose_size() const;
    // "OpLog { dag: ..., pending_changes: ... }"
    [[nodiscard]] std::string debug_string() const;

private:
    SharedArena arena_;
    OpLogSettings settings_;
    ChangeStore change_store_;
    AppDag dag_;
    PendingChanges pending_changes_;
    mutable std::mutex history_cache_mutex_;
    mutable std::unique_ptr<HistoryCache> history_cache_; // guarded by history_cache_mutex_
    std::optional<Change> uncommitted_change_;
};

} // namespace kivo
