#pragma once

// The tracker's id-to-cursor insert set: for one record of operation ids,
// the pieces of inserted atoms in id order, each pointing at the rope leaf
// that holds it.

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace kivo {

struct InsertSetElem {
    std::uint32_t len = 0;
    btree::LeafIndex leaf; // a leaf of the tracker's CRDT rope

    [[nodiscard]] std::uint64_t rle_len() const { return len; }
    [[nodiscard]] InsertSetElem split(std::uint64_t offset) {
        if (offset > len) {
            panic("insert set run split at " + std::to_string(offset) + " past its length " +
                  std::to_string(len));
        }
        InsertSetElem right{std::uint32_t(len - offset), leaf};
        len = std::uint32_t(offset);
        return right;
    }
    [[nodiscard]] InsertSetElem _slice(std::uint64_t start, std::uint64_t end) const {
        if (start > end || end > len) {
            panic("assertion failed: range within the run");
        }
        return {std::uint32_t(end - start), leaf};
    }
    // Runs are kept apart; the B-tree never joins them.
    [[nodiscard]] bool can_merge(const InsertSetElem&) const { return false; }
    void merge_right(const InsertSetElem&) { panic_unreachable(); }
    void merge_left(const InsertSetElem&) { panic_unreachable(); }
    friend bool operator==(const InsertSetElem&, const InsertSetElem&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const InsertSetElem& e) {
    return os << "Insert { len: " << e.len << ", leaf: " << e.leaf << " }";
}

struct InsertSetBTreeTrait {
    using Elem = InsertSetElem;
    using Cache = std::int32_t;
    using CacheDiff = std::int32_t;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<InsertSetBTreeTrait>> children) {
        Cache next = 0;
        for (const auto& child : children) {
            next += child.cache;
        }
        const CacheDiff diff = next - cache;
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem& e) { return Cache(e.len); }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return a - b; }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) { c += d; }
    static void merge_cache_diff(CacheDiff& d, const CacheDiff& o) { d += o; }
    static std::uint64_t cache_len(const Cache& c) { return std::uint64_t(std::int64_t(c)); }
};

using InsertSetTree = btree::BTree<InsertSetBTreeTrait>;
using InsertSetFinder = btree::LenFinder<InsertSetBTreeTrait>;

// The range step that points every run it covers at one rope leaf.
struct RepointStep {
    btree::LeafIndex leaf;
    void operator()(InsertSetElem& e) const { e.leaf = leaf; }
};

namespace id_to_cursor {
using Insert = InsertSetElem;
} // namespace id_to_cursor

// One insert item of an insert set's iteration: the rope leaf and the ids
// of the atoms it holds (within the asked range).
struct InsertSetItem {
    btree::LeafIndex leaf;
    IdSpan id_span;
    friend bool operator==(const InsertSetItem&, const InsertSetItem&) = default;
};

// The pieces of one insert record. Small form: a piece list that keeps one
// piece inline; once re-pointing finds 32 or more pieces it switches for
// good to the large form, a B-tree of pieces keyed by their lengths, so
// re-pointing a heavily split run stays logarithmic. The total length never
// changes after creation.
class InsertSetRangeIter;

class InsertSet {
public:
    static constexpr std::size_t LARGE_THRESHOLD = 32;

    InsertSet() = default;
    explicit InsertSet(id_to_cursor::Insert piece);
    InsertSet(InsertSet&&) noexcept = default;
    InsertSet& operator=(InsertSet&&) noexcept = default;

    [[nodiscard]] std::uint32_t len() const { return total_; }
    [[nodiscard]] bool is_large() const { return large_ != nullptr; }
    // Pieces in id order (copied out of the B-tree in the large form).
    [[nodiscard]] std::vector<id_to_cursor::Insert> pieces() const;
    [[nodiscard]] std::size_t piece_count() const;

    // Small form only: the last piece grows by `len` atoms, the total by the
    // same amount.
    void extend_last(std::uint32_t len);
    [[nodiscard]] const id_to_cursor::Insert& last_piece() const;

    // The leaf of the atom at `offset` (below len()).
    [[nodiscard]] btree::LeafIndex leaf_at(std::uint32_t offset) const;
    // Points the atoms [from, to) at `leaf`.
    void repoint(std::uint32_t from, std::uint32_t to, btree::LeafIndex leaf);

    // The pieces of the record starting at `first_counter` of `peer`, in
    // id order, each clipped to the counters [start, end); pieces outside
    // the range are not yielded. The set must outlive the iterator and not
    // change meanwhile.
    [[nodiscard]] InsertSetRangeIter iter_range(PeerID peer, Counter first_counter, Counter start,
                                                Counter end) const;

private:
    friend class InsertSetRangeIter;

    void set_small(std::vector<id_to_cursor::Insert> pieces);
    [[nodiscard]] std::span<const id_to_cursor::Insert> small_pieces() const;

    // Small form: one piece in `inline_`, more in `heap_` (then `inline_`
    // is unused).
    id_to_cursor::Insert inline_{};
    std::vector<id_to_cursor::Insert> heap_;
    std::unique_ptr<InsertSetTree> large_;
    std::uint32_t total_ = 0;
};

// The lazy walk of InsertSet::iter_range, one piece per call, over either
// form: the small form by piece index, the large form leaf by leaf from the
// piece that holds `start`.
class InsertSetRangeIter {
public:
    InsertSetRangeIter(const InsertSet& set, PeerID peer, Counter first_counter, Counter start, Counter end);
    [[nodiscard]] std::optional<InsertSetItem> next();

private:
    const InsertSet* set_;
    PeerID peer_;
    std::int64_t start_;
    std::int64_t end_;
    std::int64_t counter_; // first counter of the next piece
    std::size_t small_index_ = 0;
    std::optional<btree::LeafIndex> large_leaf_; // large form: the next piece
};

inline InsertSetRangeIter InsertSet::iter_range(PeerID peer, Counter first_counter, Counter start,
                                                Counter end) const {
    return InsertSetRangeIter(*this, peer, first_counter, start, end);
}

} // namespace kivo
