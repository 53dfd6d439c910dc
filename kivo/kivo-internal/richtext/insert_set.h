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

    // Yields, for the record starting at `first_counter` of `peer`, every
    // piece clipped to the counters [start, end), skipping empty clips.
    template <class F>
    void iter_range(PeerID peer, Counter first_counter, Counter start, Counter end, F&& f) const;
    template <class F>
    void iter_all(PeerID peer, Counter first_counter, F&& f) const {
        iter_range(peer, first_counter, first_counter, Counter(std::int64_t(first_counter) + total_), f);
    }

private:
    void set_small(std::vector<id_to_cursor::Insert> pieces);
    [[nodiscard]] std::span<const id_to_cursor::Insert> small_pieces() const;

    // Small form: one piece in `inline_`, more in `heap_` (then `inline_`
    // is unused).
    id_to_cursor::Insert inline_{};
    std::vector<id_to_cursor::Insert> heap_;
    std::unique_ptr<InsertSetTree> large_;
    std::uint32_t total_ = 0;
};

template <class F>
void InsertSet::iter_range(PeerID peer, Counter first_counter, Counter start, Counter end, F&& f) const {
    const auto clip = [&](std::int64_t c, std::uint32_t len) {
        const std::int64_t s = std::min<std::int64_t>(end, std::max<std::int64_t>(start, c));
        const std::int64_t e = std::min<std::int64_t>(end, std::max<std::int64_t>(start, c + len));
        return std::pair{s, e};
    };
    if (!large_) {
        std::int64_t c = first_counter;
        for (const auto& piece : small_pieces()) {
            const auto [s, e] = clip(c, piece.len);
            if (s < e) {
                f(InsertSetItem{piece.leaf, IdSpan(peer, Counter(s), Counter(e))});
            }
            c += piece.len;
        }
        return;
    }
    const std::int64_t offset = std::max<std::int64_t>(0, std::int64_t(start) - first_counter);
    if (offset >= total_) {
        return;
    }
    const auto [found, finder] = large_->query<InsertSetFinder>(std::uint64_t(offset));
    if (!found) {
        return;
    }
    std::int64_t c = std::int64_t(first_counter) + offset - std::int64_t(found->cursor.offset);
    for (std::optional<btree::LeafIndex> l = found->cursor.leaf; l; l = large_->next_leaf(*l)) {
        const auto& piece = large_->get_elem(*l);
        const auto [s, e] = clip(c, piece.len);
        if (s >= e) {
            break;
        }
        f(InsertSetItem{piece.leaf, IdSpan(peer, Counter(s), Counter(e))});
        c += piece.len;
    }
}

} // namespace kivo
