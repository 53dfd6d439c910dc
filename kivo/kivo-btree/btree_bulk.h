#pragma once
// Bulk operations of BTree that change or walk many leaves in one pass:
// range update, leaf-range update, diff-status reset and the filtered walk.
// They batch cache repair per node instead of per leaf.
#include <algorithm>
#include <deque>
#include <set>

#include "kivo-btree/btree.h"

namespace kivo::btree {

// Runs `step` on every element from `start` up to `end`; `step` may change
// the element freely and reports its cache change (an optional difference, or
// nothing when it returns void). Elements left empty are removed afterwards.
// Returns the leaves the two boundary cuts created: the one at `end` first.
template <BTreeTrait T>
template <class Step>
LeafList BTree<T>::update_range(Cursor start, Cursor end, Step&& step) {
    LeafList created;
    LeafSplit es = split_leaf_if_needed(end);
    std::optional<LeafIndex> end_leaf;
    if (es.next_cursor)
        end_leaf = es.next_cursor->leaf;
    if (es.split_off)
        created.push_back(*es.split_off);
    LeafSplit ss = split_leaf_if_needed(start);
    if (ss.split_off)
        created.push_back(*ss.split_off);
    if (!ss.next_cursor)
        return created;
    Path path = get_path_to_leaf(ss.next_cursor->leaf.arena());
    DiffMap pending;
    std::vector<LeafIndex> removal;
    while (true) {
        if (path.empty())
            panic_missing("path to the next leaf to update");
        LeafIndex cur{path.back().arena.unwrap_leaf()};
        if (end_leaf && cur == *end_leaf)
            break;
        Leaf& l = leaf_mut(cur);
        if constexpr (std::is_void_v<std::invoke_result_t<Step, Elem&>>) {
            step(l.elem);
        } else {
            std::optional<CacheDiff> d = step(l.elem);
            if (d) {
                auto it = pending.find(cur.arena());
                if (it != pending.end())
                    T::merge_cache_diff(it->second, *d);
                else
                    pending.emplace(cur.arena(), std::move(*d));
            }
        }
        if (leaf(cur).elem.rle_len() == 0)
            removal.push_back(cur);
        if (!next_same_level_in_path(path, path.size()))
            break;
    }
    if (pending.empty()) {
        root_cache_ = Cache{};
        T::calc_cache_internal(root_cache_, internal(root_).children.span());
    } else {
        propagate_dirty_caches(std::move(pending));
    }
    for (LeafIndex r : removal)
        remove_leaf(r);
    return created;
}

// Applies `f(element, arg)` to exactly the covered parts of the elements
// named by the updates. A partly covered element is cut at the range borders:
// its first part stays in its leaf, the others follow it as new leaves.
// Returns the leaves that hold the inserted parts, in insertion order.
template <BTreeTrait T>
template <class Arg, class F>
std::vector<LeafIndex> BTree<T>::update_leaf_ranges(std::vector<LeafRangeUpdateOf<Arg>> updates, F&& f) {
    std::stable_sort(updates.begin(), updates.end(),
                     [](const auto& a, const auto& b) { return a.leaf < b.leaf; });
    DiffMap dirty;
    std::vector<std::pair<Cursor, std::vector<Elem>>> pieces;
    for (size_t g = 0; g < updates.size();) {
        size_t ge = g;
        while (ge < updates.size() && updates[ge].leaf == updates[g].leaf)
            ++ge;
        LeafIndex li = updates[g].leaf;
        Leaf& l = leaf_mut(li);
        uint64_t len = l.elem.rle_len();
        std::set<uint64_t> cuts;
        for (size_t i = g; i < ge; ++i) {
            cuts.insert(updates[i].start);
            cuts.insert(updates[i].end);
        }
        cuts.erase(0);
        cuts.erase(len);
        Cache old = T::get_elem_cache(l.elem);
        if (cuts.empty()) {
            for (size_t i = g; i < ge; ++i) {
                if (updates[i].start != 0 || updates[i].end != len)
                    panic("a whole-element update covers [" + std::to_string(updates[i].start) + ", " +
                          std::to_string(updates[i].end) + ") of an element of length " +
                          std::to_string(len));
                f(l.elem, updates[i].arg);
            }
        } else {
            auto it = cuts.begin();
            uint64_t c0 = *it;
            Elem tail = l.elem.split(c0);
            for (size_t i = g; i < ge; ++i)
                if (updates[i].start == 0)
                    f(l.elem, updates[i].arg);
            std::vector<Elem> list;
            uint64_t prev = c0;
            for (++it; it != cuts.end(); ++it) {
                uint64_t c = *it;
                Elem next_tail = tail.split(c - prev);
                for (size_t i = g; i < ge; ++i)
                    if (updates[i].start <= prev && updates[i].end >= c)
                        f(tail, updates[i].arg);
                list.push_back(std::move(tail));
                tail = std::move(next_tail);
                prev = c;
            }
            for (size_t i = g; i < ge; ++i)
                if (updates[i].end == len)
                    f(tail, updates[i].arg);
            list.push_back(std::move(tail));
            pieces.emplace_back(Cursor{li, c0}, std::move(list));
        }
        Cache now = T::get_elem_cache(leaf(li).elem);
        dirty.emplace(li.arena(), T::sub_cache(now, old));
        g = ge;
    }
    propagate_dirty_caches(std::move(dirty));
    std::vector<LeafIndex> out;
    for (auto& [cursor, list] : pieces) {
        Cursor pos = cursor;
        for (Elem& piece : list) {
            Cursor at = insert_by_cursor(pos, std::move(piece)).first;
            out.push_back(at.leaf);
            pos = Cursor{at.leaf, static_cast<uint64_t>(leaf(at.leaf).elem.rle_len())};
        }
    }
    return out;
}

// Clears a per-subtree "changed" count and the leaves' recorded state.
// `take(cache)` reads a child entry's count and sets it to 0; subtrees whose
// count was not positive are not entered. `clear(elem)` resets a leaf.
template <BTreeTrait T>
template <class Counter, class Clear>
void BTree<T>::reset_diff_statuses(Counter&& take, Clear&& clear) {
    std::vector<ArenaIndex> stack{root_};
    while (!stack.empty()) {
        ArenaIndex x = stack.back();
        stack.pop_back();
        if (x.is_internal()) {
            Internal& n = internal_mut(x);
            for (ChildT& c : n.children)
                if (take(c.cache) > 0)
                    stack.push_back(c.index);
        } else {
            clear(leaf_mut(LeafIndex{x.index}).elem);
        }
    }
}

// Visits, in tree order, the leaves whose subtrees pass `filter(cache)`,
// handing each element and the carried value to `map`, which yields an
// optional result. Breadth-first: since all leaves lie at one depth they come
// out in order. The tree must not change while the walk exists.
template <BTreeTrait T, class Filter, class Map>
class FilteredWalk {
public:
    using Result = std::invoke_result_t<Map, const typename T::Elem&, uint32_t>;

    FilteredWalk(const BTree<T>& tree, Filter filter, Map map)
        : tree_(&tree), filter_(std::move(filter)), map_(std::move(map)) {
        queue_.emplace_back(tree.root(), 0);
    }

    Result next() {
        while (!queue_.empty()) {
            auto [idx, carried] = queue_.front();
            queue_.pop_front();
            if (idx.is_leaf()) {
                const LeafNode<T>* l = tree_->get_leaf(LeafIndex{idx.index});
                if (!l)
                    panic_missing("leaf of a walked child");
                Result r = map_(l->elem, carried);
                if (r)
                    return r;
                continue;
            }
            const InternalNode<T>* n = tree_->get_internal(idx);
            if (!n)
                panic_missing("internal node of a walked child");
            for (const Child<T>& c : n->children)
                if (filter_(c.cache))
                    queue_.emplace_back(c.index, carried);
        }
        return Result{};
    }

private:
    std::deque<std::pair<ArenaIndex, uint32_t>> queue_;
    const BTree<T>* tree_;
    Filter filter_;
    Map map_;
};

template <BTreeTrait T, class Filter, class Map>
FilteredWalk<T, Filter, Map> filtered_walk(const BTree<T>& tree, Filter filter, Map map) {
    return FilteredWalk<T, Filter, Map>(tree, std::move(filter), std::move(map));
}

} // namespace kivo::btree
