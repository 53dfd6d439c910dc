#pragma once
// Range walks and range removal of BTree: the leaf range iterator with its
// element windows, and the drain, which takes a range's elements out one by
// one and cuts the emptied subtrees out of the tree when it is released.
#include <exception>
#include <memory>

#include "kivo-btree/btree.h"

namespace kivo::btree {

// Walks leaves from a first leaf to a last leaf (inclusive) in tree order.
// The tree must not change while the iterator exists.
template <BTreeTrait T>
class LeafRangeIter {
public:
    struct Item {
        Path path;
        LeafIndex leaf;
        const LeafNode<T>* node;
    };
    // One yielded element and the part [start, end) of it inside the range.
    struct Window {
        LeafIndex leaf;
        const typename T::Elem* elem;
        uint64_t start;
        uint64_t end;
    };

    LeafRangeIter(const BTree<T>* tree, Path path, Path end_path, bool done)
        : tree_(tree), end_path_(end_path), path_(path), done_(done) {}

    std::optional<Item> next() {
        if (done_)
            return std::nullopt;
        bool both_absent = end_path_.empty() && path_.empty();
        if (both_absent || (!end_path_.empty() && !path_.empty() && end_path_.back() == path_.back()))
            done_ = true;
        if (path_.empty())
            panic_missing("path to the iterator's current leaf");
        Path copy = path_;
        if (!tree_->next_same_level_in_path(path_, path_.size()))
            done_ = true;
        LeafIndex l{copy.back().arena.unwrap_leaf()};
        const LeafNode<T>* node = tree_->get_leaf(l);
        if (!node)
            panic_missing("leaf at the iterator's position");
        return Item{copy, l, node};
    }

    // Windows over the cursors the iterator was made with. The end leaf at
    // offset 0 holds nothing of the range and is skipped unless `keep`.
    std::optional<Window> next_window(bool keep = false) {
        while (auto item = next()) {
            const auto& e = item->node->elem;
            bool is_start = start_ && item->leaf == start_->leaf;
            bool is_end = end_ && item->leaf == end_->leaf;
            if (is_end && end_->offset == 0 && !keep)
                continue;
            uint64_t s = is_start ? start_->offset : 0;
            uint64_t en = is_end ? end_->offset : static_cast<uint64_t>(e.rle_len());
            return Window{item->leaf, &e, s, en};
        }
        return std::nullopt;
    }

    std::optional<Cursor> start_;
    std::optional<Cursor> end_;
    bool end_inclusive_ = true;

private:
    const BTree<T>* tree_;
    Path end_path_;
    Path path_;
    bool done_;
};

template <BTreeTrait T>
LeafRangeIter<T> BTree<T>::iter_range(std::optional<Cursor> start, EndBound end) const {
    Cursor s;
    if (start) {
        s = *start;
    } else {
        auto f = first_leaf();
        if (!f)
            panic_missing("first leaf of the tree");
        s = Cursor{*f, 0};
    }
    Cursor e;
    bool inclusive = true;
    if (auto* inc = std::get_if<Inclusive>(&end)) {
        e = inc->cursor;
    } else if (auto* exc = std::get_if<Exclusive>(&end)) {
        e = exc->cursor;
        inclusive = false;
    } else {
        auto l = last_leaf();
        if (!l)
            panic_missing("last leaf of the tree");
        e = Cursor{*l, static_cast<uint64_t>(leaf(*l).elem.rle_len())};
    }
    LeafRangeIter<T> it(this, get_path_to_leaf(s.leaf.arena()), get_path_to_leaf(e.leaf.arena()), false);
    it.start_ = s;
    it.end_ = e;
    it.end_inclusive_ = inclusive;
    return it;
}

template <BTreeTrait T>
LeafRangeIter<T> BTree<T>::iter_all() const {
    auto first = first_path();
    if (!first)
        return LeafRangeIter<T>(this, Path{}, Path{}, true);
    return LeafRangeIter<T>(this, *first, *last_path(), false);
}

// Takes a range of elements out of the tree. Holds exclusive access to the
// tree until it is released (when discarded, exhausted or not); in between
// the tree is inconsistent and must not be used otherwise.
template <BTreeTrait T>
class Drain {
public:
    using Elem = typename T::Elem;

    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    Drain(Drain&& o) noexcept
        : tree_(o.tree_), current_path_(o.current_path_), end_(o.end_), bounds_(std::move(o.bounds_)),
          done_(o.done_), refused_(o.refused_) {
        o.bounds_.reset();
        o.done_ = true;
    }
    // Finishes the drain. A broken tree found here stops the process, except
    // while unwinding: a failure is then already leaving the call, and this
    // one is dropped.
    ~Drain() {
        try {
            release();
        } catch (const InternalError& e) {
            if (std::uncaught_exceptions() == 0) {
                abort_on_internal_error(e, "B-tree drain");
            }
        }
    }

    std::optional<Elem> next() {
        if (done_)
            return std::nullopt;
        if (current_path_.empty())
            panic_missing("path to the drain's current leaf");
        LeafIndex l{current_path_.back().arena.unwrap_leaf()};
        if (end_ && l == end_->leaf)
            return std::nullopt;
        if (!tree_->next_same_level_in_path(current_path_, current_path_.size()))
            done_ = true;
        std::optional<LeafNode<T>> removed = tree_->leaf_arena_.remove(l.index);
        if (!removed)
            panic_missing("drained leaf in the arena");
        return std::move(removed->elem);
    }

    // A drain asked for a range whose start lies after its end takes nothing.
    bool refused() const { return refused_; }

private:
    friend class BTree<T>;
    struct Bounds {
        Path start_path;
        Path end_path;
        std::optional<ArenaIndex> leaf_before;
        std::optional<ArenaIndex> leaf_after;
    };

    explicit Drain(BTree<T>* tree) : tree_(tree), done_(true) {}

    void release();

    BTree<T>* tree_;
    Path current_path_;
    std::optional<Cursor> end_;
    std::unique_ptr<Bounds> bounds_;
    bool done_ = true;
    bool refused_ = false;
};

template <BTreeTrait T>
void Drain<T>::release() {
    while (next()) {
    }
    std::unique_ptr<Bounds> b = std::move(bounds_);
    if (!b)
        return;
    BTree<T>& t = *tree_;
    const Path& sp = b->start_path;
    const Path& ep = b->end_path;
    if (sp.size() < 2 || ep.size() != sp.size())
        panic_missing("start and end paths of equal depth below the root");
    size_t k = sp.size() - 2;
    t.filter_deleted_children(sp[k].arena);
    t.filter_deleted_children(ep[k].arena);
    std::vector<ArenaIndex> removed;
    // Cut the subtrees between the two paths, level by level, until they meet.
    while (!(sp[k].arena == ep[k].arena)) {
        size_t c1 = t.internal(sp[k].arena).children.empty() ? sp[k].arr : sp[k].arr + 1u;
        size_t c2 = t.internal(ep[k].arena).children.empty() ? ep[k].arr + 1u : ep[k].arr;
        --k;
        if (sp[k].arena == ep[k].arena) {
            auto& p = t.internal_mut(sp[k].arena);
            if (c1 > c2 || c2 > p.children.size())
                panic("slice index starts at " + std::to_string(c1) + " but ends at " + std::to_string(c2));
            for (size_t i = c1; i < c2; ++i)
                removed.push_back(p.children[i].index);
            p.children.delete_range(c1, c2);
            t.reindex_children_from(sp[k].arena, c1);
        } else {
            auto& spn = t.internal_mut(sp[k].arena);
            if (c1 > spn.children.size())
                panic_missing("cut position within the start node's children");
            for (size_t i = c1; i < spn.children.size(); ++i)
                removed.push_back(spn.children[i].index);
            spn.children.truncate(c1);
            auto& tpn = t.internal_mut(ep[k].arena);
            if (c2 > tpn.children.size())
                panic_missing("cut position within the end node's children");
            for (size_t i = 0; i < c2; ++i)
                removed.push_back(tpn.children[i].index);
            tpn.children.delete_range(0, c2);
            t.reindex_children_from(ep[k].arena, 0);
        }
    }
    // Emptied common ancestors leave their parents; the root stays.
    ArenaIndex x = sp[k].arena;
    while (k > 0) {
        if (!t.internal(x).children.empty())
            break;
        ArenaIndex y = sp[k - 1].arena;
        size_t pos = sp[k].arr;
        auto& yn = t.internal_mut(y);
        if (!(yn.children[pos].index == x))
            panic_missing("emptied node at its slot in the parent");
        yn.children.remove(pos);
        removed.push_back(x);
        t.reindex_children_from(y, pos);
        x = y;
        --k;
    }
    for (const ArenaIndex& r : removed)
        t.free_subtree(r);
    auto& before = b->leaf_before;
    auto& after = b->leaf_after;
    if (after) {
        t.recursive_update_cache(*after, false, std::nullopt);
        if (before) {
            t.recursive_update_cache(*before, false, std::nullopt);
            t.recursive_update_cache(*after, false, std::nullopt);
        }
    } else if (before) {
        t.recursive_update_cache(*before, false, std::nullopt);
    }
    if (!before) {
        t.root_cache_ = typename T::Cache{};
        T::calc_cache_internal(t.root_cache_, t.internal(t.root_).children.span());
    }
    if (before) {
        t.handle_underfull_on_path(*before);
        if (auto n = t.next_same_level(*before))
            t.handle_underfull_on_path(*n);
    }
    t.collapse_root();
}

template <BTreeTrait T>
Drain<T> BTree<T>::drain(std::optional<QueryResult> start, std::optional<QueryResult> end) {
    Drain<T> d(this);
    if (!start || !end)
        return d;
    if (compare_pos(start->cursor, end->cursor) == std::strong_ordering::greater) {
        d.refused_ = true;
        return d;
    }
    LeafSplit es = split_leaf_if_needed(end->cursor);
    std::optional<Cursor> end_pos = es.next_cursor;
    LeafSplit ss = split_leaf_if_needed(start->cursor);
    if (!ss.next_cursor)
        return d;
    LeafIndex first = ss.next_cursor->leaf;
    auto b = std::make_unique<typename Drain<T>::Bounds>();
    b->start_path = get_path_to_leaf(first.arena());
    LeafIndex e = end_pos ? end_pos->leaf : *last_leaf();
    b->end_path = get_path_to_leaf(e.arena());
    b->leaf_before = prev_same_level(first.arena());
    if (end_pos) {
        if (end_pos->offset == leaf(e).elem.rle_len())
            b->leaf_after = next_same_level(e.arena());
        else
            b->leaf_after = e.arena();
    }
    d.bounds_ = std::move(b);
    d.current_path_ = get_path_to_leaf(first.arena());
    d.end_ = end_pos;
    d.done_ = false;
    return d;
}

template <BTreeTrait T>
void BTree<T>::handle_underfull_on_path(ArenaIndex leaf_node) {
    Path path = get_path_to_leaf(leaf_node);
    if (path.size() <= 2)
        return;
    size_t prev = 0;
    // Bounded: each pass repairs at least one node, and the depth is small.
    for (size_t pass = 0; pass < 4 * MAX_DEPTH; ++pass) {
        size_t count = 0;
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            ArenaIndex n = path[i].arena;
            const Internal* node = internal_arena_.get(n.unwrap_internal());
            if (!node)
                panic_unreachable();
            if (node->children.size() < MIN_CHILDREN && handle_underfull_node(n))
                ++count;
        }
        if (count == 0 || count == prev)
            return;
        prev = count;
        path = get_path_to_leaf(leaf_node);
        if (path.size() <= 2)
            return;
    }
}

template <BTreeTrait T>
template <class Q>
std::optional<std::pair<QueryResult, QueryResult>> BTree<T>::range(const typename Q::Arg& start,
                                                                   const typename Q::Arg& end) const {
    if (internal(root_).children.empty())
        return std::nullopt;
    auto s = query<Q>(start).first;
    auto e = query<Q>(end).first;
    if (!s || !e)
        panic_missing("query result for an end of the range");
    return std::pair{*s, *e};
}

} // namespace kivo::btree
