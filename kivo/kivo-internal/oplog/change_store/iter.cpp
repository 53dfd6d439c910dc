#include "kivo-internal/oplog/change_store/iter.h"

#include <algorithm>

namespace kivo {

std::optional<BlockChangeRef> PeerChangesIter::next() {
    if (changes_.empty()) {
        return std::nullopt;
    }
    BlockChangeRef ref = changes_.back();
    const Change& c = *ref;
    const int64_t last = static_cast<int64_t>(c.id.counter) + static_cast<int64_t>(c.atom_len()) - 1;
    if (last < from_) {
        changes_.clear();
        return std::nullopt;
    }
    changes_.pop_back();
    return ref;
}

Lamport PeerChangesIter::current_lamport() const {
    return changes_.empty() ? 0 : changes_.back()->lamport;
}

namespace {
bool heap_less(const PeerChangesIter& a, const PeerChangesIter& b) {
    return a.current_lamport() < b.current_lamport();
}
} // namespace

MergedChangeIter MergedChangeIter::new_change_iter_rev(const ChangeStore& store, const VersionVector& from,
                                                       const VersionVector& to) {
    MergedChangeIter it;
    for (const auto& [peer, to_counter] : to) {
        const Counter from_counter = from.get_or_zero(peer);
        if (!(from_counter < to_counter)) {
            continue;
        }
        // iter_changes loads the blocks of the range that are only in the
        // key-value store and parses them.
        auto changes = store.iter_changes(IdSpan(peer, from_counter, to_counter));
        if (changes.empty()) {
            continue;
        }
        it.heap_.emplace_back(std::move(changes), from_counter, to_counter);
        std::push_heap(it.heap_.begin(), it.heap_.end(), heap_less);
    }
    return it;
}

std::optional<BlockChangeRef> MergedChangeIter::next() {
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), heap_less);
        auto out = heap_.back().next();
        if (heap_.back().is_done()) {
            heap_.pop_back();
        } else {
            std::push_heap(heap_.begin(), heap_.end(), heap_less);
        }
        if (out) {
            return out;
        }
    }
    return std::nullopt;
}

namespace {

RichOp rich_op_of(const Change& change, const Op& op, std::int64_t start, std::int64_t end) {
    RichOp r;
    r.op = op;
    r.peer = change.id.peer;
    r.lamport = change.lamport + static_cast<Lamport>(op.counter - change.id.counter);
    r.timestamp = change.timestamp;
    r.start = static_cast<size_t>(start);
    r.end = static_cast<size_t>(end);
    return r;
}

} // namespace

RichOp RichOp::new_by_change(const Change& change, const Op& op) {
    return rich_op_of(change, op, 0, static_cast<std::int64_t>(op.atom_len()));
}

std::optional<RichOp> RichOp::new_by_cnt_range(const Change& change, Counter start_counter,
                                               Counter end_counter, const Op& op) {
    const auto len = static_cast<std::int64_t>(op.atom_len());
    const std::int64_t s = std::clamp<std::int64_t>(std::int64_t(start_counter) - op.counter, 0, len);
    const std::int64_t e = std::clamp<std::int64_t>(std::int64_t(end_counter) - op.counter, 0, len);
    if (s == e) {
        return std::nullopt;
    }
    return rich_op_of(change, op, s, e);
}

RichOp RichOp::new_by_slice_on_change(const Change& change, std::int64_t start, std::int64_t end,
                                      const Op& op) {
    const auto len = static_cast<std::int64_t>(op.atom_len());
    const std::int64_t offset = std::int64_t(op.counter) - change.id.counter;
    return rich_op_of(change, op, std::clamp<std::int64_t>(start - offset, 0, len),
                      std::clamp<std::int64_t>(end - offset, 0, len));
}

Op RichOp::op_slice() const {
    if (start == 0 && end == op.atom_len()) {
        return op;
    }
    return op.slice(start, end);
}

std::optional<RichOp> RichOpBlockIter::next() {
    const Change& c = *change_;
    while (op_index_ < c.ops.size()) {
        const Op& op = c.ops[op_index_];
        ++op_index_;
        if (auto rich = RichOp::new_by_cnt_range(c, start_, end_, op)) {
            return rich;
        }
    }
    return std::nullopt;
}

} // namespace kivo
