#pragma once
// The engine document: one replica's history (op log), current value
// (state), container registry (arena), settings, open local transaction,
// event observer and subscribers.
//
// KivoDoc is a handle: copies share one inner record. Releasing the last
// handle commits the pending transaction and opens no new one.
//
// The four mutexes of a document form one lock group and are taken in the
// order transaction slot, op log, state, diff calculator.
//
// The automatic transaction: after start_auto_commit the slot holds an open
// transaction whenever the document can be edited, except while a commit
// runs. Import and export commit first, keep the slot locked while they
// work (commit-and-hold) and then reopen it with the options handed back.

#include "kivo-common/container_id.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/cursor.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/encoding/blob_header.h"
#include "kivo-internal/event/doc_event.h"
#include "kivo-internal/event/observer.h"
#include "kivo-internal/jsonpath/jsonpath_error.h"
#include "kivo-internal/kivo_doc_history.h"
#include "kivo-internal/lock.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/pre_commit.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/state/doc_state.h"
#include "kivo-internal/subscriber_set.h"
#include "kivo-internal/txn.h"
#include "kivo-internal/version.h"

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace kivo {

struct FirstCommitFromPeerPayload {
    PeerID peer = 0;
};

// What the document exports.
struct ExportMode {
    struct Snapshot {};
    struct Updates {
        VersionVector from;
    };
    struct UpdatesInRange {
        std::vector<IdSpan> spans;
    };
    struct ShallowSnapshot {
        Frontiers frontiers;
    };
    struct StateOnly {
        std::optional<Frontiers> frontiers;
    };
    struct SnapshotAt {
        Frontiers version;
    };
    std::variant<Snapshot, Updates, UpdatesInRange, ShallowSnapshot, StateOnly, SnapshotAt> v;

    // For every peer above counter 0, the span from 0 to its counter.
    [[nodiscard]] static ExportMode updates_till(const VersionVector& vv);
};

struct KivoDocInner;
namespace json {
struct JsonSchema;
struct JsonChange;
} // namespace json
class CommitWhenDrop;
class ListHandler;
class MovableListHandler;
class TextHandler;

// Where a cursor points now: `current`, and a cursor to use from now on
// when the old anchor is gone (`update`; none while the anchor stands).
struct PosQueryResult {
    std::optional<Cursor> update;
    AbsolutePosition current;
    bool operator==(const PosQueryResult&) const = default;
};

class KivoDoc {
public:
    KivoDoc();
    [[nodiscard]] static KivoDoc new_doc() { return KivoDoc(); }

    // The report of an import: the ranges applied and those waiting for
    // dependencies.
    struct ImportStatus {
        VersionRange success;
        std::optional<VersionRange> pending;
    };

    using TxnSlot = KivoMutex<std::optional<Transaction>>;
    using TxnGuard = KivoMutexGuard<std::optional<Transaction>>;

    // ---- flags and simple queries ----
    [[nodiscard]] bool can_edit() const;
    [[nodiscard]] bool is_detached() const;
    void set_detached(bool flag) const;
    [[nodiscard]] bool is_detached_editing_enabled() const;
    void set_hide_empty_root_containers(bool flag) const;
    void set_detached_editing(bool flag) const;
    [[nodiscard]] bool auto_commit_started() const;
    [[nodiscard]] Frontiers oplog_frontiers() const;
    [[nodiscard]] VersionVector oplog_vv() const;
    [[nodiscard]] Frontiers state_frontiers() const;
    [[nodiscard]] Timestamp state_timestamp() const;
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] bool is_shallow() const;
    [[nodiscard]] ImVersionVector shallow_since_vv() const;
    [[nodiscard]] Frontiers shallow_since_frontiers() const;
    [[nodiscard]] bool has_history_cache() const;
    void free_history_cache() const;
    void free_diff_calculator() const;
    [[nodiscard]] std::vector<DocDiff> take_recorded_events() const;
    [[nodiscard]] PeerID peer_id() const;
    // PeerID::MAX is reserved: InvalidPeerID. Commits first when the peer
    // changes, and tells the peer-change subscribers.
    [[nodiscard]] std::expected<void, KivoError> set_peer_id(PeerID peer) const;
    void set_random_peer() const;
    // An existing root is emptied and recorded as deleted; anything else is
    // ignored.
    void delete_root_container(const ContainerID& id) const;
    // "KivoDoc { config: Configure { ... }, auto_commit: ..., detached: ... }"
    [[nodiscard]] std::string debug_string() const;
    [[nodiscard]] const Configure& config() const;
    // Copies the style map, timestamps flag, merge interval and detached
    // editing of another configuration.
    void adopt_config(const Configure& source) const;
    [[nodiscard]] const SharedArena& arena() const;
    // Registered or known to the state (roots always count).
    [[nodiscard]] bool has_container(const ContainerID& id) const;

    // ---- the automatic transaction ----
    void start_auto_commit() const;
    void resume_auto_commit(std::optional<CommitOptions> options) const;
    void resume_auto_commit_locked(std::optional<CommitOptions> options, TxnGuard lock) const;
    using CommitResult = std::pair<std::optional<CommitOptions>, std::optional<TxnGuard>>;
    [[nodiscard]] CommitResult commit_internal(CommitOptions options, bool preserve_on_empty) const;
    [[nodiscard]] CommitResult commit_with(CommitOptions options) const;
    // Commits and opens the next transaction.
    void commit() const;
    // Commit-and-hold: the slot stays locked; the options are for resume.
    [[nodiscard]] std::pair<std::optional<CommitOptions>, TxnGuard> commit_then_stop() const;
    void set_next_commit_origin(std::string_view origin) const;
    void set_next_commit_message(std::string_view message) const;
    void set_next_commit_timestamp(Timestamp timestamp) const;
    void set_next_commit_options(const CommitOptions& options) const;
    void clear_next_commit_options() const;
    [[nodiscard]] std::size_t get_pending_txn_len() const;
    // The open transaction shown as one JSON change (kivo_doc_json.cpp):
    // none when no transaction is open or it holds no op. Its timestamp is
    // the one set for the next commit, else the clock when timestamps are
    // recorded, else 0.
    [[nodiscard]] std::optional<json::JsonSchema> get_uncommitted_ops_as_json() const;
    // The changes from `start` to `end` as a JSON change document, sorted by
    // Lamport time (stable), changes cut to the range. Commits first; a
    // shallow history starts no earlier than its shallow start; both ends
    // are limited to what the op log holds.
    [[nodiscard]] json::JsonSchema export_json_updates(const VersionVector& start, const VersionVector& end,
                                                       bool with_peer_compression) const;
    // The changes of one peer's counter span, each cut to it, without peer
    // compression; the op log's not yet stored change last. A backward span
    // (end below start) is read as the forward span (end + 1, start + 1).
    [[nodiscard]] std::vector<json::JsonChange> export_json_in_id_span(IdSpan span) const;
    // Commits the open transaction, then imports the document's changes like
    // an updates blob (json_schema/json_import.h). The text form reads the
    // text first; any reading failure is InvalidJsonSchema and touches
    // nothing.
    [[nodiscard]] std::expected<ImportStatus, KivoError>
    import_json_updates(const json::JsonSchema& schema) const;
    [[nodiscard]] std::expected<ImportStatus, KivoError> import_json_updates(std::string_view text) const;
    // Opens a transaction (fails on a read-only detached document).
    [[nodiscard]] std::expected<Transaction, KivoError> txn_with_origin(std::string_view origin) const;
    // Runs f with the open automatic transaction (opening it when auto
    // commit has not started), under the slot lock.
    [[nodiscard]] std::expected<void, KivoError>
    with_txn(const std::function<std::expected<void, KivoError>(Transaction&)>& f) const;

    // ---- subscriptions ----
    // Document events (event/observer.h). The first of these turns event
    // recording on. The DocDiff form of subscribe_root receives each whole
    // event.
    [[nodiscard]] Subscription subscribe(const ContainerID& id, Observer::Callback cb) const;
    [[nodiscard]] Subscription subscribe_root(Observer::Callback cb) const;
    [[nodiscard]] Subscription subscribe_root(std::function<void(const DocDiff&)> cb) const;
    // Calls `cb` (at most once per event) whenever an event may have changed
    // what the JSONPath query selects; ArgErr with the parser's message for
    // a query that does not parse (event/jsonpath_subscription.h).
    [[nodiscard]] std::expected<Subscription, KivoError> subscribe_jsonpath(std::string_view path,
                                                                            std::function<void()> cb) const;
    [[nodiscard]] Subscription
    subscribe_local_update(std::function<bool(const std::vector<std::uint8_t>&)> cb) const;
    [[nodiscard]] Subscription
    subscribe_pre_commit(std::function<bool(const PreCommitCallbackPayload&)> cb) const;
    [[nodiscard]] Subscription
    subscribe_first_commit_from_peer(std::function<bool(const FirstCommitFromPeerPayload&)> cb) const;
    [[nodiscard]] Subscription subscribe_peer_id_change(std::function<bool(const ID&)> cb) const;
    void emit_events() const;

    // ---- export and import ----
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, KivoEncodeError>
    export_blob(const ExportMode& mode) const;
    [[nodiscard]] std::expected<ImportStatus, KivoError> import(std::span<const std::uint8_t> bytes) const;
    [[nodiscard]] std::expected<ImportStatus, KivoError> import_with(std::span<const std::uint8_t> bytes,
                                                                     std::string_view origin) const;
    [[nodiscard]] static std::expected<KivoDoc, KivoError> from_snapshot(std::span<const std::uint8_t> bytes);
    [[nodiscard]] static std::expected<ImportBlobMetadata, KivoError>
    decode_import_blob_meta(std::span<const std::uint8_t> bytes, bool check_checksum);
    // Several blobs at once, snapshots first, into the op log; the state
    // moves once at the end. A failing blob does not stop the others: the
    // last failure is returned after all were tried.
    [[nodiscard]] std::expected<ImportStatus, KivoError>
    import_batch(const std::vector<std::vector<std::uint8_t>>& blobs) const;

    // ---- version travel (kivo_doc_checkout.cpp) ----
    // Moves the state to `frontiers` by a computed diff and sets the
    // detached flag. Emits nothing: the state records the diff when it
    // records events. The caller holds the transaction slot (a broken
    // invariant otherwise). `to_commit_then_renew` only names the caller's
    // intent for diagnostics.
    [[nodiscard]] std::expected<void, KivoError> checkout_without_emitting(const Frontiers& frontiers,
                                                                           bool to_shrink_frontiers,
                                                                           bool to_commit_then_renew) const;
    // Commits, moves the state (frontiers shrunk first) and leaves the
    // document detached. The events are handed out after the transaction
    // slot is released, so a subscriber may edit or check out the document
    // from inside them. A failure changes nothing and reopens the
    // automatic transaction.
    [[nodiscard]] std::expected<void, KivoError> checkout(const Frontiers& frontiers) const;
    // Commits; a detached document is attached again at the latest version
    // and its events handed out (after the slot is released).
    void checkout_to_latest() const;
    // The attach step, under the held slot: moves the state to the op
    // log's frontiers, takes a new peer in detached-editing mode, clears
    // the detached flag. The events stay recorded for the caller.
    void attach_to_latest(bool to_commit_then_renew) const;

    // ---- fork, merge and the self-check (kivo_doc_encode.cpp, kivo_doc_checkout.cpp) ----
    // The error of the operations built from an export and an import:
    // the export's (for instance a version the document does not hold) or
    // the import's.
    using TransferError = std::variant<KivoEncodeError, KivoError>;
    [[nodiscard]] static std::string to_string(const TransferError& e);
    // An independent document with this content and history and a new
    // peer; a detached document forks at the version it shows.
    [[nodiscard]] std::expected<KivoDoc, TransferError> fork() const;
    // The history up to `version`, with the state there. This document
    // commits and ends at its latest version, as after a snapshot export at a version.
    [[nodiscard]] std::expected<KivoDoc, TransferError> fork_at(const Frontiers& version) const;
    // Imports every change of `other` this document lacks.
    [[nodiscard]] std::expected<ImportStatus, TransferError> merge(const KivoDoc& other) const;
    // Rebuilds the state from the document's own history in a fresh
    // document and stops the program when the two differ. One check runs
    // at a time in the process; a call while one runs returns at once.
    void check_state_diff_calc_consistency_slow() const;

    // ---- history walk (kivo_doc_ancestors.cpp) ----
    // Visits the changes holding ids and all their ancestors, newest last
    // Lamport time first, until the callback answers true (stop). Commits
    // first; the automatic transaction stays closed during the walk, and the
    // callback runs without any engine lock held.
    [[nodiscard]] std::expected<void, ChangeTravelError>
    travel_change_ancestors(const std::vector<ID>& ids,
                            const std::function<bool(ChangeMeta)>& callback) const;

    // ---- diffs applied as local changes (kivo_doc_diff.cpp) ----
    // Every diff of the batch, in its order, through the container's
    // handler into the automatic transaction; nothing is committed. Ids are
    // followed through `remap`, which gains the containers made anew. With
    // skip_unreachable, a diff of a container no root reaches is dropped
    // unless the table redirected it. A handler's error does not stop the
    // loop: the last one is returned; containers the document does not
    // know are reported together (ContainersNotFound) instead.
    [[nodiscard]] std::expected<void, KivoError> _apply_diff(DiffBatch batch, ContainerRemap& remap,
                                                             bool skip_unreachable) const;

    // ---- diffs between versions, revert and undo (kivo_doc_diff.cpp, kivo_doc_undo.cpp) ----
    // The changes from version a to version b, per container. Ids of
    // either version that the log lacks: FrontiersNotFound, before anything
    // happens. The document ends at the version, detached flag, automatic
    // transaction and recording it had; subscribers see nothing of the
    // detour, and events recorded but not yet emitted are dropped.
    [[nodiscard]] std::expected<DiffBatch, KivoError> diff(const Frontiers& a, const Frontiers& b) const;
    // The content becomes target's through new local changes in the
    // automatic transaction; the history keeps growing. Diffs of
    // containers the target does not reach are not written.
    [[nodiscard]] std::expected<void, KivoError> revert_to(const Frontiers& target) const;
    // The containers the operations (id.peer, id.counter .. +len) changed.
    [[nodiscard]] std::unordered_set<ContainerID> get_changed_containers_in(ID id, std::size_t len) const;
    // The diff from one version to another, under the held transaction
    // slot, recorded by moving the document's history view (a second
    // state) from `from` to `to`; the document's own state does not move.
    [[nodiscard]] DiffBatch diff_via_checkout(const Frontiers& from, const Frontiers& to) const;
    // Undoes (or redoes) the operations of span: their inverse, transformed
    // over what came after them (base, when given, stands for that for the
    // last piece), applied as local changes. on_diff sees the inverse once
    // before its last transformation. Releasing the guard commits with
    // origin "undo". A failed application returns its error; the changes
    // written before it stay in the automatic transaction.
    [[nodiscard]] std::expected<std::unique_ptr<CommitWhenDrop>, KivoError>
    undo_internal(const IdSpan& span, ContainerRemap& remap, std::optional<DiffBatch> base,
                  const std::function<void(const DiffBatch&)>& on_diff) const;

    // ---- paths (kivo_doc_paths.cpp) ----
    // What lies at the path: a plain value, or the handler of a container;
    // nothing when the path leads nowhere.
    [[nodiscard]] std::optional<ValueOrHandler> get_by_path(std::span<const event::Index> path) const;
    // The path's "/"-separated steps (empty ones too).
    [[nodiscard]] std::optional<ValueOrHandler> get_by_str_path(std::string_view path) const;
    // From the root down to the container; nothing (and nothing
    // registered) for a container the document does not hold.
    [[nodiscard]] std::optional<ContainerPath> get_path_to_container(const ContainerID& id) const;
    // The nodes the JSONPath query selects, in order (jsonpath/evaluate.h):
    // root containers and the containers below them as handlers, other
    // values as copies; InvalidJsonPath for a query that does not parse.
    [[nodiscard]] std::expected<std::vector<ValueOrHandler>, jsonpath::JsonPathError>
    jsonpath(std::string_view path) const;

    // ---- handlers of containers the document has (kivo_doc_cursor.cpp) ----
    // The caller knows the document has the container (has_container) and
    // its kind; either broken stops the program. The container is
    // registered in the arena.
    [[nodiscard]] TextHandler text_handler(const ContainerID& id) const;
    [[nodiscard]] ListHandler list_handler(const ContainerID& id) const;
    [[nodiscard]] MovableListHandler movable_list_handler(const ContainerID& id) const;

    // ---- cursors (kivo_doc_cursor.cpp) ----
    // The cursor's position now, in event units for texts and in elements
    // for lists and movable lists. An anchor that still stands is answered
    // by the state alone, committing nothing. A removed anchor is looked up
    // in the history (the automatic transaction is committed first and
    // reopened with its pending options): the answer is the gap it left,
    // on side Left, with a replacement cursor there. A container the
    // document does not know, and a container that is no sequence, give
    // IdNotFound; an anchor whose removal lies in trimmed history gives
    // HistoryCleared.
    [[nodiscard]] std::expected<PosQueryResult, CannotFindRelativePosition>
    query_pos(const Cursor& cursor) const;

    // ---- internals shared with handlers and transactions ----
    [[nodiscard]] KivoDocInner& inner() const { return *inner_; }
    [[nodiscard]] std::weak_ptr<KivoDocInner> weak() const { return inner_; }
    [[nodiscard]] static std::optional<KivoDoc> from_weak(const std::weak_ptr<KivoDocInner>& weak);
    [[nodiscard]] bool same_doc(const KivoDoc& other) const { return inner_ == other.inner_; }
    [[nodiscard]] long use_count() const { return inner_.use_count(); }

    // ---- handlers: the shared reference an attached handler holds ----
    [[nodiscard]] static KivoDoc from_inner(std::shared_ptr<KivoDocInner> inner) {
        return KivoDoc(std::move(inner));
    }
    [[nodiscard]] const std::shared_ptr<KivoDocInner>& shared_inner() const { return inner_; }

private:
    explicit KivoDoc(std::shared_ptr<KivoDocInner> inner) : inner_(std::move(inner)) {}
    [[nodiscard]] std::expected<ImportStatus, KivoError>
    import_with_locked(std::span<const std::uint8_t> bytes, const InternalString& origin) const;
    // ---- the two import roads, under the held transaction slot ----
    // Into an empty document: a fresh op log and state, taken over only
    // when the whole snapshot decoded.
    [[nodiscard]] std::expected<ImportStatus, KivoError>
    import_snapshot_locked(const ParsedBlobHeader& header, const InternalString& origin) const;
    // Changes into the op log; an attached state follows by a diff.
    [[nodiscard]] std::expected<ImportStatus, KivoError>
    import_updates_locked(const ParsedBlobHeader& header, const InternalString& origin) const;
    // The same for changes that `decode` reads into the op log's arena.
    using DecodeChanges = std::function<std::expected<std::vector<Change>, KivoError>(OpLog&)>;
    [[nodiscard]] std::expected<ImportStatus, KivoError>
    import_changes_locked(const DecodeChanges& decode, const InternalString& origin) const;
    // A refused import's way back, under the held slot and op-log lock: the
    // op log as it was at `before` with the waiting changes it had, and,
    // when the import moved the state, the state rebuilt at `state_version`.
    void restore_refused_import(KivoMutexGuard<std::unique_ptr<OpLog>>& oplog, const Frontiers& before,
                                PendingChanges pending, bool state_moved,
                                const Frontiers& state_version) const;
    // Moves the history view from `before` to `after`: the check of an
    // import into a detached document, whose own state stays where it is.
    void check_import_in_history_view(const OpLog& oplog, const Frontiers& before,
                                      const Frontiers& after) const;
    std::shared_ptr<KivoDocInner> inner_;
};

// ---- version travel on a given op log and state (kivo_doc_checkout.cpp) ----
// The diff calculator of a document, with a calculator for every container
// kind; `persist` keeps the per-container calculators between calls (the
// document's own), otherwise it serves one call.
[[nodiscard]] std::unique_ptr<DiffCalculator> new_doc_diff_calculator(bool persist);
// Moves `state` from its version to `target` with `calc`, the caller
// holding the locks of all three. Before the shallow start:
// SwitchToVersionBeforeShallowRoot; an id the log does not hold:
// FrontiersNotFound; nothing changed on failure. Gives whether the state
// moved (it does not when it already shows the target).
[[nodiscard]] std::expected<bool, KivoError> move_state_to_version(const OpLog& oplog, DocState& state,
                                                                   DiffCalculator& calc, Frontiers target,
                                                                   bool to_shrink_frontiers);

// Released, it commits with its options as defaults for the open
// transaction.
class CommitWhenDrop {
public:
    CommitWhenDrop(KivoDoc doc, CommitOptions options) : doc_(std::move(doc)), options_(std::move(options)) {}
    CommitWhenDrop(const CommitWhenDrop&) = delete;
    CommitWhenDrop& operator=(const CommitWhenDrop&) = delete;
    ~CommitWhenDrop();

private:
    KivoDoc doc_;
    CommitOptions options_;
};

// The inner record. Every field is set at creation.
struct KivoDocInner {
    SharedArena arena;
    Configure config;
    KivoLockGroup group;
    KivoDoc::TxnSlot txn;
    KivoMutex<std::unique_ptr<OpLog>> oplog;
    KivoMutex<std::unique_ptr<DocState>> state;
    std::shared_ptr<Observer> observer;
    KivoMutex<std::unique_ptr<DiffCalculator>> diff_calculator;
    QueuedSubscriberSet<std::vector<std::uint8_t>> local_update_subscribers;
    QueuedSubscriberSet<ID> peer_id_change_subscribers;
    QueuedSubscriberSet<FirstCommitFromPeerPayload> first_commit_subscribers;
    QueuedSubscriberSet<PreCommitCallbackPayload> pre_commit_subscribers;
    SharedPeer peer; // the same cell as the state's
    std::atomic<bool> auto_commit{false};
    std::atomic<bool> detached{false};

    // A second state that undo steps move through the versions they diff,
    // so that the document's own state stays at its version. It is made on
    // first use from a copy of the state, belongs to the op log it was made
    // with (a new op log makes a new one) and keeps its own calculator, so
    // consecutive steps, which visit nearby versions, move it little.
    // Guarded by the transaction slot: only a holder of the slot uses it.
    struct HistoryView {
        const OpLog* oplog = nullptr;
        std::unique_ptr<DocState> state;
        std::unique_ptr<DiffCalculator> calculator;
    };
    std::unique_ptr<HistoryView> history_view;
    // Set for the length of a batch import, whose blobs go into the op log
    // unchecked against a state: the state moves, and so checks them, once
    // at the end. Guarded by the transaction slot.
    bool batch_import = false;

    KivoDocInner(SharedArena a, Configure c, KivoLockGroup g, std::unique_ptr<OpLog> log);
};

} // namespace kivo
