#pragma once

// The rich-text state's style range map: a B-tree of runs of entities, each
// run with the styles in force over it, grouped by style key. Runs are
// measured in entities (unsigned 64-bit).

#include "btree/btree.h"
#include "btree/len_finder.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <unordered_map>

namespace kivo {

// The style of one mark, shared between its two anchors and the ranges it
// covers.
struct StyleOp {
    Lamport lamport = 0;
    PeerID peer = 0;
    Counter cnt = 0;
    InternalString key;
    KivoValue value;
    std::uint8_t info = 0; // the mark's expand flag

    [[nodiscard]] bool same_style(const StyleOp& o) const {
        return lamport == o.lamport && peer == o.peer && cnt == o.cnt && key == o.key && value == o.value &&
               info == o.info;
    }
};

// Styles of one key ordered by Lamport time, then peer; equal Lamport time
// and peer are one op.
struct StyleOpOrder {
    bool operator()(const std::shared_ptr<const StyleOp>& a, const std::shared_ptr<const StyleOp>& b) const {
        if (a->lamport != b->lamport) {
            return a->lamport < b->lamport;
        }
        return a->peer < b->peer;
    }
};
using StyleSet = std::set<std::shared_ptr<const StyleOp>, StyleOpOrder>;

struct StyleRange {
    std::unordered_map<InternalString, StyleSet> styles;
    std::uint64_t len = 0;

    [[nodiscard]] std::uint64_t rle_len() const { return len; }
    [[nodiscard]] StyleRange split(std::uint64_t offset) {
        StyleRange right{styles, len - offset};
        len = offset;
        return right;
    }
    [[nodiscard]] StyleRange _slice(std::uint64_t start, std::uint64_t end) const {
        return {styles, end - start};
    }
    // Neighbouring runs with the same styles are one run.
    [[nodiscard]] bool can_merge(const StyleRange& next) const { return styles == next.styles; }
    void merge_right(const StyleRange& next) { len += next.len; }
    void merge_left(const StyleRange& prev) { len += prev.len; }
};

inline std::ostream& operator<<(std::ostream& os, const StyleRange& r) {
    return os << "StyleRange { len: " << r.len << ", keys: " << r.styles.size() << " }";
}

struct RangeNumMapTrait {
    using Elem = StyleRange;
    using Cache = std::uint64_t;
    using CacheDiff = std::int64_t;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<RangeNumMapTrait>> children) {
        Cache next = 0;
        for (const auto& child : children) {
            next += child.cache;
        }
        const auto diff = CacheDiff(next - cache);
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem& e) { return e.len; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return CacheDiff(a - b); }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) { c = Cache(std::int64_t(c) + d); }
    static void merge_cache_diff(CacheDiff& d, const CacheDiff& o) { d += o; }
    static std::uint64_t cache_len(const Cache& c) { return c; }
};

using StyleRangeTree = btree::BTree<RangeNumMapTrait>;
using StyleRangeFinder = btree::LenFinder<RangeNumMapTrait>;

// The range step that adds one style to every run it covers, then tells
// `on_range` (when given) each run and its length.
struct AddStyleStep {
    std::shared_ptr<const StyleOp> style;
    std::function<void(const StyleRange&, std::uint64_t)> on_range;

    void operator()(StyleRange& range) const {
        auto it = range.styles.find(style->key);
        if (it == range.styles.end()) {
            range.styles.emplace(style->key, StyleSet{style});
        } else {
            it->second.insert(style);
        }
        if (on_range) {
            on_range(range, range.len);
        }
    }
};

} // namespace kivo
