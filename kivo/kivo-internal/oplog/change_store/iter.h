#pragma once
// Walks over the changes of a change store.
//
// MergedChangeIter visits the changes of many peers between two versions,
// newest first by Lamport time (the cursor-position query and the op log's
// reverse iteration walk it). Blocks the walk needs are loaded from the
// key-value store first; a peer whose changes are used up leaves the heap,
// and the walk ends only when every peer is done. Changes that straddle a
// bound are yielded whole. Among equal Lamport times (concurrent changes)
// no order is promised.
//
// RichOpBlockIter turns the ops of one change into rich ops cut to a
// counter range.
#include <optional>
#include <vector>

#include "kivo-internal/oplog/change_store/change_store.h"
#include "kivo-internal/pre_commit.h"

namespace kivo {

// One peer's part of a reverse walk: the changes overlapping [from, to),
// yielded from the highest counter down.
class PeerChangesIter {
public:
    PeerChangesIter(std::vector<BlockChangeRef> changes, Counter from, Counter to)
        : changes_(std::move(changes)), from_(from), to_(to) {}

    [[nodiscard]] std::optional<BlockChangeRef> next();
    [[nodiscard]] bool is_done() const { return changes_.empty(); }
    // The Lamport time of the current change; 0 when done.
    [[nodiscard]] Lamport current_lamport() const;
    [[nodiscard]] Counter from() const { return from_; }
    [[nodiscard]] Counter to() const { return to_; }

private:
    std::vector<BlockChangeRef> changes_;
    Counter from_;
    Counter to_;
};

class MergedChangeIter {
public:
    [[nodiscard]] static MergedChangeIter
    new_change_iter_rev(const ChangeStore& store, const VersionVector& from, const VersionVector& to);
    [[nodiscard]] std::optional<BlockChangeRef> next();

private:
    std::vector<PeerChangesIter> heap_;
};

// An operation with the context of its change, as the diff calculators
// receive it: the op (a copy), the change's peer and timestamp, the atoms
// [start, end) of the op that are meant, and the op's Lamport time.
struct RichOp {
    Op op;
    PeerID peer = 0;
    Lamport lamport = 0;
    Timestamp timestamp = 0;
    size_t start = 0;
    size_t end = 0;

    // The whole op of `change` (one of its ops).
    [[nodiscard]] static RichOp new_by_change(const Change& change, const Op& op);
    // The part of the op inside the counters [start_counter, end_counter);
    // nothing when that part is empty. `lamport` stays the op's first
    // atom's.
    [[nodiscard]] static std::optional<RichOp> new_by_cnt_range(const Change& change, Counter start_counter,
                                                                Counter end_counter, const Op& op);
    // As new_by_cnt_range with atoms counted from the change's first
    // counter; an empty part is kept.
    [[nodiscard]] static RichOp new_by_slice_on_change(const Change& change, std::int64_t start,
                                                       std::int64_t end, const Op& op);
    // The op itself when the rich op covers it whole, else the op cut to
    // [start, end).
    [[nodiscard]] Op op_slice() const;
};

class RichOpBlockIter {
public:
    RichOpBlockIter(BlockChangeRef change, Counter start, Counter end)
        : change_(std::move(change)), start_(start), end_(end) {}
    [[nodiscard]] std::optional<RichOp> next();

private:
    BlockChangeRef change_;
    size_t op_index_ = 0;
    Counter start_;
    Counter end_;
};

} // namespace kivo
