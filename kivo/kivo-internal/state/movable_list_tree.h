#pragma once

// The movable list's B-tree of list items. Every item is one position of
// the list's CRDT sequence; it is visible while an element points to it
// (a moved element leaves a dead item behind). The cache counts both.

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

namespace kivo {

struct ListItem {
    IdFull id;
    // The element placed at this position; none once it moved away or was
    // deleted.
    std::optional<IdLp> pointed_by;

    [[nodiscard]] bool is_visible() const { return pointed_by.has_value(); }

    [[nodiscard]] std::uint64_t rle_len() const { return 1; }
    // One item is never cut.
    [[nodiscard]] ListItem split(std::uint64_t) { panic_unreachable(); }
    [[nodiscard]] ListItem _slice(std::uint64_t start, std::uint64_t end) const {
        if (start != 0 || end != 1) {
            panic("assertion failed: start == 0 && end == 1");
        }
        return *this;
    }
    // Runs are kept apart; the B-tree never joins them.
    [[nodiscard]] bool can_merge(const ListItem&) const { return false; }
    void merge_right(const ListItem&) { panic_unreachable(); }
    void merge_left(const ListItem&) { panic_unreachable(); }
    friend bool operator==(const ListItem&, const ListItem&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const ListItem& item) {
    os << "ListItem { id: " << item.id.counter << "@" << item.id.peer << ", pointed_by: ";
    if (item.pointed_by) {
        os << item.pointed_by->lamport << "@" << item.pointed_by->peer;
    } else {
        os << "None";
    }
    return os << " }";
}

struct MovableListCache {
    std::int32_t include_dead_len = 0;
    std::int32_t user_len = 0;

    friend bool operator==(const MovableListCache&, const MovableListCache&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const MovableListCache& c) {
    return os << "Cache { include_dead_len: " << c.include_dead_len << ", user_len: " << c.user_len << " }";
}

struct MovableListTreeTrait {
    using Elem = ListItem;
    using Cache = MovableListCache;
    using CacheDiff = MovableListCache;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<MovableListTreeTrait>> children) {
        Cache next;
        for (const auto& child : children) {
            next.include_dead_len += child.cache.include_dead_len;
            next.user_len += child.cache.user_len;
        }
        const CacheDiff diff = sub_cache(next, cache);
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem& e) { return Cache{1, e.is_visible() ? 1 : 0}; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) {
        return CacheDiff{a.include_dead_len - b.include_dead_len, a.user_len - b.user_len};
    }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) {
        c.include_dead_len += d.include_dead_len;
        c.user_len += d.user_len;
    }
    static void merge_cache_diff(CacheDiff& d, const CacheDiff& o) { apply_cache_diff(d, o); }
};

// Position among all items, deleted ones included.
struct MovableListDeadInclusiveQuery {
    using Arg = std::uint64_t;

    std::uint64_t left = 0;

    static MovableListDeadInclusiveQuery init(const std::uint64_t& target) { return {target}; }
    btree::FindResult find_node(const std::uint64_t&,
                                std::span<const btree::Child<MovableListTreeTrait>> children) {
        return btree::find_child_by_len<MovableListTreeTrait>(left, children, [](const MovableListCache& c) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(c.include_dead_len));
        });
    }
    btree::FindResult find_in_element(const std::uint64_t&, const ListItem&) {
        return {left == 0 ? 0u : 1u, left == 0};
    }
};

// Position among the visible items: the item at user index n is the first
// visible one with n visible items before it.
struct MovableListUserIndexQuery {
    using Arg = std::uint64_t;

    std::uint64_t left = 0;

    static MovableListUserIndexQuery init(const std::uint64_t& target) { return {target}; }
    btree::FindResult find_node(const std::uint64_t&,
                                std::span<const btree::Child<MovableListTreeTrait>> children) {
        return btree::find_child_by_len<MovableListTreeTrait>(left, children, [](const MovableListCache& c) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(c.user_len));
        });
    }
    btree::FindResult find_in_element(const std::uint64_t&, const ListItem& item) {
        if (left == 0 && item.is_visible()) {
            return {0, true};
        }
        return {1, false};
    }
};

} // namespace kivo
