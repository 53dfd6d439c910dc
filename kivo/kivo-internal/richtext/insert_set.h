#pragma once

// The tracker's id-to-cursor insert set: for one peer, runs of inserted
// atoms in id order, each pointing at the rope leaf that holds it.

#include "btree/btree.h"
#include "btree/len_finder.h"
#include "kivo-common/internal_error.h"

#include <cstdint>
#include <ostream>
#include <span>

namespace kivo {

struct InsertSetElem {
    std::uint32_t len = 0;
    btree::LeafIndex leaf; // a leaf of the tracker's CRDT rope

    [[nodiscard]] std::uint64_t rle_len() const { return len; }
    [[nodiscard]] InsertSetElem split(std::uint64_t offset) {
        if (offset > len) {
            panic("assertion failed: offset <= self.len");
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

} // namespace kivo
