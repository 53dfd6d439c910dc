#pragma once

// The B-tree kind behind TreeChildIndex (tree_child_index.h): the ordered
// children of one node of a tree container. Each element is one child at
// its position key; a subtree's cache holds its first and last key (shared,
// not copied) and its number of children, so a key is found by comparing
// against ranges. The cache has no difference form: every level above a
// change is recomputed.

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"
#include "kivo-fractional-index/fractional_index.h"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <utility>

namespace kivo {

// Where a child sits among its siblings: by key bytes (a prefix first),
// then by Lamport time, then by peer.
struct NodePosition {
    FractionalIndex position;
    IdLp idlp;

    friend bool operator==(const NodePosition& a, const NodePosition& b) {
        return a.position == b.position && a.idlp.lamport == b.idlp.lamport && a.idlp.peer == b.idlp.peer;
    }
    friend std::strong_ordering operator<=>(const NodePosition& a, const NodePosition& b) {
        if (auto c = a.position <=> b.position; c != 0) {
            return c;
        }
        if (auto c = a.idlp.lamport <=> b.idlp.lamport; c != 0) {
            return c;
        }
        return a.idlp.peer <=> b.idlp.peer;
    }
};

struct ChildTreeElem {
    std::shared_ptr<const NodePosition> pos;
    TreeID target;

    [[nodiscard]] std::uint64_t rle_len() const { return 1; }
    [[nodiscard]] ChildTreeElem split(std::uint64_t) { panic_unreachable(); }
    [[nodiscard]] ChildTreeElem _slice(std::uint64_t start, std::uint64_t end) const {
        if (start != 0 || end != 1) {
            panic("assertion failed: start == 0 && end == 1");
        }
        return *this;
    }
    [[nodiscard]] bool can_merge(const ChildTreeElem&) const { return false; }
    void merge_right(const ChildTreeElem&) { panic_unreachable(); }
    void merge_left(const ChildTreeElem&) { panic_unreachable(); }
};

inline std::ostream& operator<<(std::ostream& os, const ChildTreeElem& e) {
    return os << "ChildTreeElem { position: " << e.pos->position.to_string()
              << ", target: " << e.target.counter << "@" << e.target.peer << " }";
}

struct ChildTreeCache {
    using Key = std::shared_ptr<const NodePosition>;
    std::optional<std::pair<Key, Key>> range;
    std::uint64_t len = 0;

    friend bool operator==(const ChildTreeCache& a, const ChildTreeCache& b) {
        if (a.len != b.len || a.range.has_value() != b.range.has_value()) {
            return false;
        }
        return !a.range || (*a.range->first == *b.range->first && *a.range->second == *b.range->second);
    }
};

inline std::ostream& operator<<(std::ostream& os, const ChildTreeCache& c) {
    os << "Cache { range: ";
    if (c.range) {
        os << c.range->first->position.to_string() << ".." << c.range->second->position.to_string();
    } else {
        os << "None";
    }
    return os << ", len: " << c.len << " }";
}

struct ChildTreeTrait {
    using Elem = ChildTreeElem;
    using Cache = ChildTreeCache;
    struct CacheDiff {};
    static constexpr bool use_diff = false;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<ChildTreeTrait>> children) {
        if (children.empty()) {
            cache = Cache{};
            return {};
        }
        if (!children.front().cache.range || !children.back().cache.range) {
            panic_missing("key range cache of the first or last child");
        }
        Cache next;
        next.range.emplace(children.front().cache.range->first, children.back().cache.range->second);
        for (const auto& child : children) {
            next.len += child.cache.len;
        }
        cache = std::move(next);
        return {};
    }
    static Cache get_elem_cache(const Elem& e) { return Cache{std::make_pair(e.pos, e.pos), 1}; }
    static CacheDiff sub_cache(const Cache&, const Cache&) { return {}; }
    static void apply_cache_diff(Cache&, const CacheDiff&) { panic_unreachable(); }
    static void merge_cache_diff(CacheDiff&, const CacheDiff&) { panic_unreachable(); }
    static std::uint64_t cache_len(const Cache& c) { return c.len; }
};

using ChildTree = btree::BTree<ChildTreeTrait>;
// Position among the children, counted from 0.
using ChildTreeFinder = btree::LenFinder<ChildTreeTrait>;

// Where a position key falls among the children: the child holding it
// (found), or the child before which it would go.
struct ChildTreeKeyQuery {
    using Arg = NodePosition;

    static ChildTreeKeyQuery init(const NodePosition&) { return {}; }
    btree::FindResult find_node(const NodePosition& target,
                                std::span<const btree::Child<ChildTreeTrait>> children) {
        if (children.empty()) {
            panic_unreachable();
        }
        // The last child whose first key is not after the target (the first
        // child when the target is before all of them).
        std::size_t lo = 0;
        std::size_t hi = children.size();
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (*range_of(children[mid]).first <= target) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        const auto& range = range_of(children[lo]);
        if (target < *range.first) {
            return {lo, false};
        }
        if (target > *range.second) {
            return {std::min(lo + 1, children.size() - 1), false};
        }
        return {lo, true};
    }
    btree::FindResult find_in_element(const NodePosition& target, const ChildTreeElem& e) {
        const auto c = target <=> *e.pos;
        return {c <= 0 ? 0u : 1u, c == 0};
    }

private:
    static const std::pair<ChildTreeCache::Key, ChildTreeCache::Key>&
    range_of(const btree::Child<ChildTreeTrait>& child) {
        if (!child.cache.range) {
            panic_missing("key range cache of a child");
        }
        return *child.cache.range;
    }
};

} // namespace kivo
