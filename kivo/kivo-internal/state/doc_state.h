#pragma once
// The current value of one document: the state of every container (in the
// container store), the version that state shows, and the recording of
// applied changes as events.
//
// Two roads change it: local operations of the open transaction
// (start_txn, apply_local_op..., commit_txn), and batches of container diffs
// from an import or a checkout (apply_diff), never inside a transaction.
// While recording, apply_diff turns each diff into the form subscribers see
// and adds the whole state of every container the batch makes reachable,
// parents before children.
//
// Reached only under the document's state lock.

#include "kivo-common/container_id.h"
#include "kivo-common/error.h"
#include "kivo-common/value.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/cursor.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/event/doc_event.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/state/container_store.h"

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace kivo {

class OpLog;

// The change of one container in a batch: the calculator's raw diff, the
// form subscribers see, or nothing (the whole state is sent when recording).
struct ContainerStateDiff {
    struct Nothing {};
    std::variant<std::shared_ptr<const InternalDiff>, Diff, Nothing> payload = Nothing{};
    ContainerIdx idx;
    bool emit_whole_state = false;
    DiffMode mode = DiffMode::Linear;
};

struct DocStateDiff {
    Frontiers new_version;
    std::vector<ContainerStateDiff> diffs;
    InternalString origin;
    EventTriggerKind trigger = EventTriggerKind::Local;
};

// The calculator's results as the state applies them.
[[nodiscard]] std::vector<ContainerStateDiff> container_state_diffs(std::vector<ContainerDiffResult> results);

class DocState {
public:
    DocState(SharedPeer peer, SharedArena arena, Configure config, std::weak_ptr<const void> doc);

    // ---- transaction bracket ----
    [[nodiscard]] bool is_in_txn() const { return in_txn_; }
    void pre_txn(const InternalString& origin, EventTriggerKind trigger);
    void start_txn(const InternalString& origin, EventTriggerKind trigger);
    // Leaves the transaction at new_frontiers; the batch is recorded when
    // recording (then it must be present).
    void commit_txn(Frontiers new_frontiers, std::optional<DocStateDiff> diff);
    // Leaves the transaction without changing the version (nothing applied).
    void abort_txn() { in_txn_ = false; }

    // ---- recording ----
    [[nodiscard]] bool is_recording() const { return recorder_.recording; }
    void start_recording();
    void record_diff(DocStateDiff diff);
    [[nodiscard]] std::vector<DocDiff> take_events();
    // Drops what was recorded and not taken, and stops recording.
    void stop_and_clear_recording();
    // Takes over what `other` recorded and not yet handed out, and whether
    // it records: a state rebuilt in place of another keeps its events.
    void take_recording_from(DocState& other) { recorder_ = std::move(other.recorder_); }

    // ---- changes ----
    [[nodiscard]] std::expected<void, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    void apply_diff(DocStateDiff diff, DiffMode mode);
    void refresh_peer_id();
    [[nodiscard]] bool is_container_deleted(ContainerIdx idx);

    // ---- values ----
    [[nodiscard]] KivoValue get_value();
    [[nodiscard]] KivoValue get_deep_value();
    [[nodiscard]] KivoValue get_deep_value_with_id();
    [[nodiscard]] KivoValue get_all_container_value_flat();
    [[nodiscard]] KivoValue get_container_value(ContainerIdx idx);
    [[nodiscard]] KivoValue get_container_deep_value(ContainerIdx idx);
    [[nodiscard]] KivoValue get_container_deep_value_with_id(ContainerIdx idx, std::optional<ContainerID> id);
    [[nodiscard]] std::optional<ContainerPath> get_path(ContainerIdx idx);
    // Where a cursor points in its container now (doc_state_cursor.cpp):
    // the anchor's index, or for an anchorless cursor 0 (Left) or the
    // length; none when the container has no state or the anchor is gone.
    // Lists and movable lists count elements; texts count event units when
    // `use_event_index`, else Unicode scalar values. A container of another
    // kind is a broken invariant of the caller.
    [[nodiscard]] std::optional<std::size_t> get_relative_position(const Cursor& cursor,
                                                                   bool use_event_index);
    [[nodiscard]] bool is_container_attached(const ContainerID& id);
    [[nodiscard]] std::unordered_set<ContainerID> get_all_alive_containers();
    [[nodiscard]] std::unordered_set<ContainerID> ensure_alive_containers();

    // ---- snapshot start, fork, self-check ----
    [[nodiscard]] std::expected<void, KivoError> check_can_import_snapshot() const;
    [[nodiscard]] bool can_import_snapshot() const { return check_can_import_snapshot().has_value(); }
    // After the store was filled from a snapshot: registers parents when
    // asked, computes the listed containers (states the snapshot does not
    // hold) from the op log's history up to `frontiers`, records the whole
    // state as one import event when recording, and sets the version.
    // `oplog` may be null only when the list is empty.
    void init_with_states_and_version(Frontiers frontiers, const OpLog* oplog,
                                      std::span<const ContainerIdx> containers_to_compute,
                                      bool register_parents, InternalString origin);
    void init_with_states_and_version(Frontiers frontiers, bool register_parents, InternalString origin) {
        init_with_states_and_version(std::move(frontiers), nullptr, {}, register_parents, std::move(origin));
    }
    [[nodiscard]] std::expected<std::unique_ptr<DocState>, KivoError>
    fork_with_new_peer_id(std::weak_ptr<const void> doc, SharedArena arena, Configure config);
    // Stops unless both hold the same containers with equal values.
    void check_is_the_same(DocState& other);

    // ---- access ----
    [[nodiscard]] const Frontiers& frontiers() const { return frontiers_; }
    void set_frontiers(Frontiers f) { frontiers_ = std::move(f); }
    [[nodiscard]] PeerID peer() const { return peer_->load(); }
    void set_peer(PeerID peer) { peer_->store(peer); }
    [[nodiscard]] const SharedPeer& peer_cell() const { return peer_; }
    [[nodiscard]] const SharedArena& arena() const { return arena_; }
    [[nodiscard]] const Configure& config() const { return config_; }
    [[nodiscard]] ContainerStore& store() { return store_; }
    [[nodiscard]] DocRef doc_ref() const { return DocRef{&arena_, doc_}; }
    [[nodiscard]] const std::unordered_set<ContainerIdx>& changed_in_txn() const { return changed_in_txn_; }
    // The live state for change, created empty when missing.
    [[nodiscard]] State& state_mut(ContainerIdx idx);
    // The live state read-only, or null when the container has none.
    [[nodiscard]] State* state_if_any(ContainerIdx idx);

private:
    void flush_pending_diffs();
    // The whole state of c as a container diff, or none when it is empty.
    std::optional<ContainerStateDiff> whole_state_diff(ContainerIdx c,
                                                       std::unordered_set<ContainerIdx>& children);
    void collect_children(const Diff& diff, std::unordered_set<ContainerIdx>& into);
    [[nodiscard]] KivoValue deep_value_of(const KivoValue& value);
    [[nodiscard]] ContainerID id_of(ContainerIdx idx) const;

    Frontiers frontiers_;
    SharedPeer peer_;
    SharedArena arena_;
    Configure config_;
    std::weak_ptr<const void> doc_;
    ContainerStore store_;
    struct Recorder {
        bool recording = false;
        std::optional<Frontiers> start_version;
        std::vector<DocStateDiff> pending_diffs;
        std::vector<DocDiff> events;
    } recorder_;
    bool in_txn_ = false;
    std::unordered_set<ContainerIdx> changed_in_txn_;
    std::unordered_map<ContainerIdx, bool> dead_containers_cache_;
};

} // namespace kivo
