#pragma once
// Element trait of the text rope: gap-buffer leaves, caches are byte lengths.
#include <cstdint>
#include <span>

#include "kivo-btree/gap_buffer.h"
#include "kivo-btree/trait.h"

namespace kivo::btree {

struct RopeTrait {
    using Elem = GapBuffer;
    using Cache = uint64_t;
    using CacheDiff = int64_t;

    static CacheDiff calc_cache_internal(Cache& cache, std::span<const Child<RopeTrait>> children) {
        Cache sum = 0;
        for (const auto& c : children)
            sum += c.cache;
        CacheDiff d = static_cast<int64_t>(sum) - static_cast<int64_t>(cache);
        cache = sum;
        return d;
    }
    static Cache get_elem_cache(const Elem& e) { return e.rle_len(); }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) {
        return static_cast<int64_t>(a) - static_cast<int64_t>(b);
    }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) {
        c = static_cast<uint64_t>(static_cast<int64_t>(c) + d);
    }
    static void merge_cache_diff(CacheDiff& a, const CacheDiff& b) { a += b; }
    static uint64_t cache_len(const Cache& c) { return c; }
};

} // namespace kivo::btree
