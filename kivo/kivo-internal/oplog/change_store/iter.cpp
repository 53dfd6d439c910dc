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

std::optional<RichOp> RichOpBlockIter::next() {
    const Change& c = *change_;
    while (op_index_ < c.ops.size()) {
        const Op& op = c.ops[op_index_];
        ++op_index_;
        const auto len = static_cast<int64_t>(op.content.content_len());
        const int64_t s = std::clamp<int64_t>(static_cast<int64_t>(start_) - op.counter, 0, len);
        const int64_t e = std::clamp<int64_t>(static_cast<int64_t>(end_) - op.counter, 0, len);
        if (s == e) {
            continue;
        }
        RichOp rich;
        rich.op = op;
        rich.peer = c.id.peer;
        rich.timestamp = c.timestamp;
        rich.start = static_cast<size_t>(s);
        rich.end = static_cast<size_t>(e);
        rich.lamport = c.lamport + static_cast<Lamport>(op.counter - c.id.counter);
        return rich;
    }
    return std::nullopt;
}

} // namespace kivo
