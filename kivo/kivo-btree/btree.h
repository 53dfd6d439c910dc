#pragma once
// The generic counted B-tree on which the engine keeps its ordered sequences.
//
// Every leaf holds one element; every internal node keeps, beside each child,
// the cache (summary) of that child's subtree, so a position in any measure
// the cache carries is found by one descent. The root is an internal node
// created with the tree; its ArenaIndex never changes (splits and collapses
// at the top move its content, and a bulk build fills the existing root).
//
// Handles: a LeafIndex stays valid until its own leaf is removed; internal
// node indexes and paths are valid only until the next change of the tree.
//
// Failures: the tree reports no errors. A broken invariant or a misuse (a
// stale handle, an offset past an element) stops the engine call by throwing
// kivo::InternalError. The one exception: remove_leaf with a dead index
// returns none.
//
// Threads: none of its own; the owner serialises every access.
//
// The operations are defined in btree_*.h by concept (navigation, insertion,
// removal and caches, iteration and drain, bulk updates, check).
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kivo-arena/arena.h"
#include "kivo-btree/trait.h"
#include "kivo-btree/types.h"

namespace kivo::btree {

template <BTreeTrait T>
class LeafRangeIter;
template <BTreeTrait T>
class Drain;

// What an edit given to BTree::update_leaf hands back: up to two elements that
// follow the edited one, and whether the element's cache may have changed.
template <class Elem>
struct NewElems {
    std::optional<Elem> first;
    std::optional<Elem> second;
    bool cache_changed = true;
};

// End bound of a range iteration.
struct Unbounded {};
struct Inclusive {
    Cursor cursor;
};
struct Exclusive {
    Cursor cursor;
};
using EndBound = std::variant<Inclusive, Exclusive, Unbounded>;

// One update of BTree::update_leaf_ranges: the covered part [start, end) of one
// leaf's element, and the argument handed to the element-update function.
template <class Arg>
struct LeafRangeUpdateOf {
    LeafIndex leaf;
    uint64_t start = 0;
    uint64_t end = 0;
    Arg arg;
};

template <BTreeTrait T>
class BTree {
public:
    using Elem = typename T::Elem;
    using Cache = typename T::Cache;
    using CacheDiff = typename T::CacheDiff;
    using ChildT = Child<T>;
    using Internal = InternalNode<T>;
    using Leaf = LeafNode<T>;
    using Children = FixedVec<ChildT, MAX_CHILDREN>;
    using DiffMap = std::unordered_map<ArenaIndex, CacheDiff>;

    BTree();

    // ---- structure ----
    ArenaIndex root() const { return root_; }
    const Cache& root_cache() const { return root_cache_; }
    bool is_empty() const { return internal(root_).children.empty(); }
    size_t node_len() const { return internal_arena_.len(); }
    size_t leaf_len() const { return leaf_arena_.len(); }

    const Internal& internal(ArenaIndex i) const;
    Internal& internal_mut(ArenaIndex i);
    const Leaf& leaf(LeafIndex l) const;
    Leaf& leaf_mut(LeafIndex l);
    const Internal* get_internal(ArenaIndex i) const { return internal_arena_.get(i.unwrap_internal()); }
    const Leaf* get_leaf(LeafIndex l) const { return leaf_arena_.get(l.index); }
    const Elem& get_elem(LeafIndex l) const { return leaf(l).elem; }
    bool contains_leaf(LeafIndex l) const { return leaf_arena_.contains(l.index); }

    // ---- queries and navigation ----
    template <class Q>
    std::pair<std::optional<QueryResult>, Q> query(const typename Q::Arg& arg) const;
    std::optional<ArenaIndex> next_same_level(ArenaIndex node) const;
    std::optional<ArenaIndex> prev_same_level(ArenaIndex node) const;
    std::optional<LeafIndex> next_leaf(LeafIndex leaf) const;
    std::optional<LeafIndex> prev_leaf(LeafIndex leaf) const;
    std::optional<LeafIndex> first_leaf() const;
    std::optional<LeafIndex> last_leaf() const;
    Path get_path_to_leaf(ArenaIndex node) const;
    std::optional<Path> first_path() const;
    std::optional<Path> last_path() const;
    bool next_same_level_in_path(Path& path, size_t depth) const;
    std::optional<Cursor> end_cursor() const;
    std::optional<Cursor> cursor_to_prev_end(Cursor cursor) const;
    std::strong_ordering compare_pos(Cursor a, Cursor b) const;
    std::optional<Cursor> shift_cursor_by_one(Cursor& cursor) const;
    // Hands `subtree` the cache of every subtree wholly before the leaf, then
    // `leaf_part` the leaf's element and the offset.
    template <class SubtreeF, class LeafF>
    void sum_caches_before_leaf(Cursor position, SubtreeF&& subtree, LeafF&& leaf_part) const;
    size_t leaf_pos_in_parent(const Internal& parent, ArenaIdx leaf) const;

    // Plain in-order iteration over all elements.
    class Iter {
    public:
        const Elem* next();
        Iter(const BTree* tree, Path path, size_t pos) : tree_(tree), path_(path), pos_(pos) {}

    private:
        const BTree* tree_;
        Path path_; // ends at the internal node whose children are being read
        size_t pos_;
    };
    Iter iter() const;
    template <class F>
    void for_each(F&& f) const {
        auto it = iter();
        while (const Elem* e = it.next())
            f(*e);
    }
    std::vector<Elem> to_vec() const;

    // ---- growth ----
    Cursor push(Elem elem);
    LeafIndex prepend(Elem elem);
    std::pair<Cursor, LeafList> insert_by_cursor(Cursor cursor, Elem elem);
    template <class Q>
    std::pair<Cursor, LeafList> insert_by_query_result(const typename Q::Arg& arg, Elem elem);
    LeafSplit split_leaf_if_needed(Cursor cursor);
    void split_node(ArenaIndex node);
    void split_root(Cache left_cache, ChildT right);
    template <class Edit>
    std::pair<bool, LeafList> update_leaf(LeafIndex leaf, Edit&& edit);
    void insert_many_by_cursor(std::optional<Cursor> cursor, std::vector<Elem> elements);
    static BTree build_from_elements(std::vector<Elem> elements);

    // ---- removal, rebalancing, caches ----
    std::optional<Elem> remove_leaf(LeafIndex leaf);
    void remove_internal_node(ArenaIdx node);
    std::optional<ArenaIndex> handle_underfull_node(ArenaIndex node);
    void collapse_root();
    void free_subtree(ArenaIndex node);
    void reindex_children_from(ArenaIndex node, size_t start);
    void filter_deleted_children(ArenaIndex node);
    void recursive_update_cache(ArenaIndex node, bool can_use_diff, std::optional<CacheDiff> diff);
    void propagate_cache_diff(ArenaIndex node, const CacheDiff& diff);
    void propagate_dirty_caches(DiffMap diffs);

    // ---- ranges ----
    LeafRangeIter<T> iter_range(std::optional<Cursor> start, EndBound end) const;
    LeafRangeIter<T> iter_all() const;
    Drain<T> drain(std::optional<QueryResult> start, std::optional<QueryResult> end);
    void handle_underfull_on_path(ArenaIndex leaf);
    template <class Q>
    std::optional<std::pair<QueryResult, QueryResult>> range(const typename Q::Arg& start,
                                                             const typename Q::Arg& end) const;
    template <class Step>
    LeafList update_range(Cursor start, Cursor end, Step&& step);
    template <class Arg, class F>
    std::vector<LeafIndex> update_leaf_ranges(std::vector<LeafRangeUpdateOf<Arg>> updates, F&& f);
    template <class Counter, class Clear>
    void reset_diff_statuses(Counter&& counter, Clear&& clear);

    // ---- diagnostics ----
    void check() const;
    void diagnose() const;
    std::string to_string() const;
    template <class F>
    void for_each_internal(F&& f) const {
        internal_arena_.for_each(f);
    }
    template <class F>
    void for_each_leaf(F&& f) const {
        leaf_arena_.for_each(f);
    }

private:
    friend class Drain<T>;
    friend class LeafRangeIter<T>;

    ArenaIdx new_leaf(Elem elem, ArenaIdx parent) {
        return leaf_arena_.insert(Leaf{std::move(elem), parent});
    }
    void reparent(const Children& children, ArenaIdx parent);
    void fill_empty_root(std::vector<Elem> elements);

    Arena<Internal> internal_arena_;
    Arena<Leaf> leaf_arena_;
    ArenaIndex root_;
    Cache root_cache_{};
};

template <BTreeTrait T>
std::ostream& operator<<(std::ostream& os, const BTree<T>& tree) {
    return os << tree.to_string();
}

} // namespace kivo::btree

#include "kivo-btree/btree_bulk.h"
#include "kivo-btree/btree_check.h"
#include "kivo-btree/btree_insert.h"
#include "kivo-btree/btree_nav.h"
#include "kivo-btree/btree_range.h"
#include "kivo-btree/btree_remove.h"
