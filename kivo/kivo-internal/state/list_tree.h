#pragma once

// The list state's B-tree: one element per list item, in list order; the
// cache counts items.

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"
#include "kivo-common/value.h"

#include <cstdint>
#include <ostream>
#include <span>

namespace kivo {

// One item: its value (a child container is held as its Container value)
// and the id of the operation that inserted it.
struct ListStateElem {
    KivoValue value;
    IdFull id;

    [[nodiscard]] std::uint64_t rle_len() const { return 1; }
    [[nodiscard]] ListStateElem split(std::uint64_t) { panic_unreachable(); }
    [[nodiscard]] ListStateElem _slice(std::uint64_t start, std::uint64_t end) const {
        if (start != 0 || end != 1) {
            panic("assertion failed: start == 0 && end == 1");
        }
        return *this;
    }
    [[nodiscard]] bool can_merge(const ListStateElem&) const { return false; }
    void merge_right(const ListStateElem&) { panic_unreachable(); }
    void merge_left(const ListStateElem&) { panic_unreachable(); }
    friend bool operator==(const ListStateElem&, const ListStateElem&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const ListStateElem& e) {
    return os << "Elem { id: " << e.id.counter << "@" << e.id.peer << " }";
}

struct ListImpl {
    using Elem = ListStateElem;
    using Cache = std::uint64_t;
    using CacheDiff = std::int64_t;

    static CacheDiff calc_cache_internal(Cache& cache, std::span<const btree::Child<ListImpl>> children) {
        Cache next = 0;
        for (const auto& child : children) {
            next += child.cache;
        }
        const auto diff = CacheDiff(next - cache);
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem&) { return 1; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return CacheDiff(a - b); }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) { c = Cache(std::int64_t(c) + d); }
    static void merge_cache_diff(CacheDiff& d, const CacheDiff& o) { d += o; }
    static std::uint64_t cache_len(const Cache& c) { return c; }
};

using ListTree = btree::BTree<ListImpl>;
using ListFinder = btree::LenFinder<ListImpl>;

} // namespace kivo
