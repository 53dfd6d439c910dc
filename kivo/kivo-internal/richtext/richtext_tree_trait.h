#pragma once

// The rich-text state's B-tree: elements are RichtextStateChunk, and every
// subtree is summarised in the four measures a position can be given in.
// Cursor offsets count entities (characters, one per anchor).

#include "kivo-btree/btree.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"

#include <cstdint>
#include <ostream>
#include <span>

namespace kivo {

// Lengths of a subtree; entity_len = unicode_len plus one per style anchor.
struct PosCache {
    std::int32_t unicode_len = 0;
    std::int32_t bytes = 0;
    std::int32_t utf16_len = 0;
    std::int32_t entity_len = 0;

    friend bool operator==(const PosCache&, const PosCache&) = default;

    PosCache& operator+=(const PosCache& o) {
        unicode_len += o.unicode_len;
        bytes += o.bytes;
        utf16_len += o.utf16_len;
        entity_len += o.entity_len;
        return *this;
    }
    friend PosCache operator-(const PosCache& a, const PosCache& b) {
        return PosCache{a.unicode_len - b.unicode_len, a.bytes - b.bytes, a.utf16_len - b.utf16_len,
                        a.entity_len - b.entity_len};
    }
};

inline std::ostream& operator<<(std::ostream& os, const PosCache& c) {
    return os << "PosCache { unicode_len: " << c.unicode_len << ", bytes: " << c.bytes
              << ", utf16_len: " << c.utf16_len << ", entity_len: " << c.entity_len << " }";
}

struct RichtextTreeTrait {
    using Elem = RichtextStateChunk;
    using Cache = PosCache;
    using CacheDiff = PosCache;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<RichtextTreeTrait>> children) {
        Cache next;
        for (const auto& child : children) {
            next += child.cache;
        }
        const CacheDiff diff = next - cache;
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem& e) {
        return Cache{e.unicode_len(), e.byte_len(), e.utf16_len(), e.entity_len()};
    }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return a - b; }
    static void apply_cache_diff(Cache& cache, const CacheDiff& diff) { cache += diff; }
    static void merge_cache_diff(CacheDiff& diff, const CacheDiff& other) { diff += other; }
};

using RichtextTree = btree::BTree<RichtextTreeTrait>;

} // namespace kivo
