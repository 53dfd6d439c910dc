#pragma once
// The open local transaction's own state, and the event hints that let a
// commit publish its events without a diff calculation.
//
// Each local op comes with an `EventHint`: its visible effect in the event
// index unit (positions, lengths), the styles in force and the values.
// Hints are kept per container in arrival order and merged the way their
// ops merge; at commit they are walked together with the change's ops and
// turned into container diffs.
//
// `TxnOps` holds what a transaction collects between two commits: the
// counters, the run-length merged ops and the hint table. Invariant between
// calls: next_counter - start_counter == next_lamport - start_lamport ==
// total atom length of the ops, and per container the hints' atom lengths
// add up to that container's ops' lengths.

#include "kivo-common/container_idx.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/pre_commit.h"
#include "kivo-rle/rle_vec.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kivo {

class SharedArena;

struct EventHint {
    struct Mark {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        InternalString key;
        KivoValue value;
    };
    struct InsertText {
        std::uint32_t pos = 0;
        std::uint32_t event_len = 0;
        std::uint32_t unicode_len = 0;
        StyleMeta styles;
    };
    struct DeleteText {
        DeleteSpan span;
        std::size_t unicode_len = 0;
    };
    struct InsertList {
        std::uint32_t len = 0;
        std::size_t pos = 0;
    };
    struct SetList {
        std::size_t index = 0;
        KivoValue value;
    };
    struct Move {
        KivoValue value;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };
    struct DeleteList {
        DeleteSpan span;
    };
    struct Map {
        InternalString key;
        std::optional<KivoValue> value; // absent: the key is deleted
    };
    struct Tree {
        std::vector<TreeDiffItem> items;
    };
    struct MarkEnd {};
    struct Counter {
        double increment = 0;
    };

    std::variant<Mark, InsertText, DeleteText, InsertList, SetList, Move, DeleteList, Map, Tree, MarkEnd,
                 Counter>
        v;

    EventHint() : v(MarkEnd{}) {}
    template <typename T>
    requires std::is_constructible_v<decltype(v), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, EventHint>)EventHint(T&& alt)
        : v(std::forward<T>(alt)) {} // NOLINT: a variant of the hint

    // Atoms: Unicode scalar values for text, elements for lists, else 1.
    std::size_t atom_len() const;
    bool can_merge(const EventHint& other) const;
    // Only the four mergeable kinds; anything else stops.
    void merge_right(const EventHint& other);
};

// Per container, the hints in arrival order. Containers are walked in the
// order their first hint arrived.
class EventHintTable {
public:
    void add(ContainerIdx container, EventHint hint);
    bool empty() const { return order_.empty(); }
    const std::vector<ContainerIdx>& containers() const { return order_; }
    const std::vector<EventHint>& hints(ContainerIdx container) const;

private:
    std::vector<ContainerIdx> order_;
    std::unordered_map<ContainerIdx, std::vector<EventHint>> hints_;
};

struct ContainerDiffEntry {
    ContainerIdx container;
    Diff diff;
};

enum class DiffMode : std::uint8_t { Checkout, Import, ImportGreaterUpdates, Linear };

// A container diff as the document state records it.
struct StateContainerDiff {
    ContainerIdx idx;
    Diff diff;
    bool bring_back = false;
    DiffMode diff_mode = DiffMode::Linear;
};

// The parts of a committed change the conversion reads.
struct CommitChangeView {
    PeerID peer = 0;
    Counter counter = 0;
    Lamport lamport = 0;
    std::span<const Op> ops;
};

// Walks the hints with the change's ops and gives the container diffs.
// `doc` is held by the handlers made for child containers.
std::vector<ContainerDiffEntry> change_to_diff(const CommitChangeView& change, EventHintTable hints,
                                               const SharedArena& arena, std::shared_ptr<const void> doc);
// Local changes: not bringing a container back, diff mode Linear.
std::vector<StateContainerDiff> wrap_for_state(std::vector<ContainerDiffEntry> entries);

// ---- Commit options -------------------------------------------------------

struct CommitOptions {
    std::optional<InternalString> origin;
    bool immediate_renew = true;
    std::optional<Timestamp> timestamp;
    std::optional<std::shared_ptr<const std::string>> commit_msg;

    CommitOptions& set_commit_msg(std::string_view text) {
        commit_msg = std::make_shared<const std::string>(text);
        return *this;
    }
};

// Origin, message and explicit timestamp of the open transaction.
struct TxnCommitFields {
    InternalString origin;
    std::shared_ptr<const std::string> msg;
    std::optional<Timestamp> timestamp;

    // Every field replaced, also by an absent value.
    void set_options(const CommitOptions& options);
    // Only what is still unset; the rest of the options is discarded.
    void fill_unset_options(const CommitOptions& options);
    // What an empty commit hands to the next transaction.
    CommitOptions empty_commit_options() const;
};

// The committed timestamp: the explicit one, else the clock rounded to
// seconds when timestamps are recorded, else 0; never below `min_timestamp`.
Timestamp choose_commit_timestamp(std::optional<Timestamp> explicit_ts, bool record_timestamp,
                                  const WallClock& clock, Timestamp min_timestamp);

// ---- What a transaction collects ----------------------------------------

class TxnOps {
public:
    TxnOps(PeerID peer, Counter start_counter, Lamport start_lamport)
        : peer_(peer), start_counter_(start_counter), next_counter_(start_counter),
          start_lamport_(start_lamport), next_lamport_(start_lamport) {}

    // The atom length a local op of this content will take; 0 stops.
    static std::size_t checked_len(const RawOpContent& content);
    // The id and Lamport the next op gets.
    ID next_id() const { return ID(peer_, next_counter_); }
    Lamport next_lamport() const { return next_lamport_; }
    // Records an applied op: counters move by its length, the hint joins
    // its container's list, the op joins the run-length merged ops.
    void record(Op op, EventHint hint);
    // The id of the op's last atom, saturating at the largest counter.
    static ID last_id_of(ID first, std::size_t len);

    bool is_empty() const { return local_ops_.empty(); }
    PeerID peer() const { return peer_; }
    Counter start_counter() const { return start_counter_; }
    Counter next_counter() const { return next_counter_; }
    Lamport start_lamport() const { return start_lamport_; }
    const RleVec<Op>& local_ops() const { return local_ops_; }
    const EventHintTable& event_hints() const { return event_hints_; }
    EventHintTable take_event_hints() { return std::exchange(event_hints_, EventHintTable{}); }
    RleVec<Op> take_local_ops() { return std::exchange(local_ops_, RleVec<Op>{}); }

private:
    PeerID peer_;
    Counter start_counter_;
    Counter next_counter_;
    Lamport start_lamport_;
    Lamport next_lamport_;
    RleVec<Op> local_ops_;
    EventHintTable event_hints_;
};

// ---- The open local transaction ---------------------------------------------

struct KivoDocInner;

// Collects local operations of one peer on one document. Each operation is
// applied to the document state at once; commit records them as one change
// in the op log. A transaction dropped unfinished commits.
class Transaction {
public:
    // Called after the change was recorded, with the committed span.
    using OnCommit = std::function<void(const IdSpan&)>;

    // On the version the state shows, counters after the peer's last one;
    // puts the state into its transaction mode. A transaction already open
    // on the state stops.
    [[nodiscard]] static Transaction new_with_origin(KivoDocInner& doc, InternalString origin);
    Transaction(Transaction&& o) noexcept;
    Transaction& operator=(Transaction&& o) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // `doc` is the document of the handler making the op: another
    // document's container is refused (UnmatchedContext), so is a deleted
    // container (ContainerDeleted). A refused op changes nothing.
    [[nodiscard]] std::expected<void, KivoError> apply_local_op(KivoDocInner& doc, ContainerIdx container,
                                                                RawOpContent content, EventHint hint);
    // Records the ops as one change; without ops, leaves the state's
    // transaction mode and hands back origin, message and timestamp.
    [[nodiscard]] std::expected<std::optional<CommitOptions>, KivoError> commit(KivoDocInner& doc);

    void set_options(const CommitOptions& options) { fields_.set_options(options); }
    void fill_unset_options(const CommitOptions& options) { fields_.fill_unset_options(options); }
    [[nodiscard]] TxnCommitFields& fields() { return fields_; }
    void set_on_commit(OnCommit f) { on_commit_ = std::move(f); }
    [[nodiscard]] OnCommit take_on_commit() { return std::exchange(on_commit_, nullptr); }
    [[nodiscard]] bool take_first_appearance() { return std::exchange(first_appearance_, false); }
    [[nodiscard]] bool first_appearance() const { return first_appearance_; }

    [[nodiscard]] PeerID peer() const { return ops_.peer(); }
    [[nodiscard]] Counter start_counter() const { return ops_.start_counter(); }
    [[nodiscard]] Counter next_counter() const { return ops_.next_counter(); }
    [[nodiscard]] Lamport start_lamport() const { return ops_.start_lamport(); }
    [[nodiscard]] ID next_id() const { return ops_.next_id(); }
    // The Lamport time the next op gets.
    [[nodiscard]] Lamport next_lamport() const { return ops_.next_lamport(); }
    [[nodiscard]] const Frontiers& frontiers() const { return frontiers_; }
    // The committed timestamp is never below the newest one of the changes
    // the transaction builds on.
    [[nodiscard]] Timestamp min_timestamp() const { return min_timestamp_; }
    [[nodiscard]] const RleVec<Op>& local_ops() const { return ops_.local_ops(); }
    [[nodiscard]] bool is_empty() const { return ops_.is_empty(); }
    [[nodiscard]] bool is_finished() const { return finished_; }

private:
    Transaction(KivoDocInner* doc, TxnOps ops, Frontiers frontiers, Timestamp min_timestamp,
                InternalString origin, bool peer_known);

    KivoDocInner* doc_; // the document's inner record outlives its transactions
    TxnOps ops_;
    Frontiers frontiers_;
    Timestamp min_timestamp_ = 0;
    TxnCommitFields fields_;
    OnCommit on_commit_;
    bool peer_known_ = true;
    bool first_appearance_ = false;
    bool finished_ = false;
};

} // namespace kivo
