#pragma once
// Shrinking BTree and keeping its caches: leaf and node removal, the
// underfull repair (merge with or borrow from a sibling), root collapse,
// subtree release, re-indexing, and cache propagation (single and batched).
//
// Caches are brought up to date before any structural repair, so the repair
// reads correct entries. A changed node's cache is recomputed whole at one
// level at most; the levels above are adjusted by a difference (except for
// traits without a difference form, which recompute every level).
#include <unordered_set>

#include "kivo-btree/btree.h"

namespace kivo::btree {

template <BTreeTrait T>
void BTree<T>::recursive_update_cache(ArenaIndex node, bool can_use_diff, std::optional<CacheDiff> diff) {
    if constexpr (!trait_uses_diff<T>()) {
        can_use_diff = false;
        diff.reset();
    }
    if (node.is_leaf()) {
        // The leaf's own entry is always recomputed from its element.
        ArenaIdx li = node.index;
        const Leaf& l = leaf(LeafIndex{li});
        Cache c = T::get_elem_cache(l.elem);
        node = ArenaIndex::internal(l.parent);
        Internal& p = internal_mut(node);
        p.children[leaf_pos_in_parent(p, li)].cache = std::move(c);
    }
    if (can_use_diff && diff) {
        propagate_cache_diff(node, *diff);
        return;
    }
    if (!can_use_diff) {
        ArenaIndex cur = node;
        while (true) {
            const Internal& n = internal(cur);
            if (!n.parent)
                break;
            ArenaIndex parent = *n.parent;
            size_t slot = n.parent_slot;
            Cache c{};
            T::calc_cache_internal(c, n.children.span());
            Internal& p = internal_mut(parent);
            if (slot >= p.children.size())
                panic_missing("node at its slot in the parent");
            p.children[slot].cache = std::move(c);
            cur = parent;
        }
        root_cache_ = Cache{};
        T::calc_cache_internal(root_cache_, internal(root_).children.span());
        return;
    }
    if (node == root_) {
        root_cache_ = Cache{};
        T::calc_cache_internal(root_cache_, internal(root_).children.span());
        return;
    }
    const Internal& n = internal(node);
    if (!n.parent)
        panic_missing("parent of a non-root internal node");
    ArenaIndex parent = *n.parent;
    size_t slot = n.parent_slot;
    Cache c{};
    T::calc_cache_internal(c, n.children.span());
    Internal& p = internal_mut(parent);
    if (slot >= p.children.size())
        panic_missing("node at its slot in the parent");
    CacheDiff d = T::sub_cache(c, p.children[slot].cache);
    p.children[slot].cache = std::move(c);
    propagate_cache_diff(parent, d);
}

template <BTreeTrait T>
void BTree<T>::propagate_cache_diff(ArenaIndex node, const CacheDiff& diff) {
    ArenaIndex cur = node;
    while (true) {
        const Internal& n = internal(cur);
        if (!n.parent) {
            T::apply_cache_diff(root_cache_, diff);
            return;
        }
        ArenaIndex parent = *n.parent;
        size_t slot = n.parent_slot;
        Internal& p = internal_mut(parent);
        if (slot >= p.children.size())
            panic("index out of bounds: the len is " + std::to_string(p.children.size()) +
                  " but the index is " + std::to_string(slot));
        T::apply_cache_diff(p.children[slot].cache, diff);
        cur = parent;
    }
}

template <BTreeTrait T>
void BTree<T>::reindex_children_from(ArenaIndex node, size_t start) {
    const Internal& n = internal(node);
    if (start >= n.children.size() || n.is_child_leaf())
        return;
    Children children = n.children;
    for (size_t i = start; i < children.size(); ++i)
        internal_mut(children[i].index).parent_slot = static_cast<uint8_t>(i);
}

template <BTreeTrait T>
std::optional<ArenaIndex> BTree<T>::handle_underfull_node(ArenaIndex node) {
    if (node == root_) {
        collapse_root();
        return std::nullopt;
    }
    const Internal& n = internal(node);
    if (!n.parent)
        panic_missing("parent of a non-root internal node");
    ArenaIndex parent = *n.parent;
    parent.unwrap_internal();
    size_t s = n.parent_slot;
    if (n.children.empty()) {
        internal_mut(parent).children.remove(s);
        internal_arena_.remove(node.index);
        reindex_children_from(parent, s);
        return parent;
    }
    ArenaIndex left, right;
    size_t lpos;
    {
        const Internal& p = internal(parent);
        if (s == 0) {
            if (p.children.size() < 2)
                return parent;
            left = node;
            right = p.children[1].index;
            lpos = 0;
        } else {
            left = p.children[s - 1].index;
            right = node;
            lpos = s - 1;
        }
    }
    auto [lp, rp] = internal_arena_.get2_mut(left.unwrap_internal(), right.unwrap_internal());
    if (!lp || !rp)
        panic_missing("internal node of a sibling pair in the arena");
    Internal& L = *lp;
    Internal& R = *rp;
    size_t ln = L.children.size();
    size_t rn = R.children.size();
    if (ln + rn >= MAX_CHILDREN) {
        // Borrow: move half the difference from the fuller node to the other.
        if (ln < rn) {
            size_t k = (rn - ln) / 2;
            for (size_t j = 0; j < k; ++j)
                L.children.push_back(R.children[j]);
            R.children.delete_range(0, k);
        } else {
            size_t k = (ln - rn) / 2;
            Children moved;
            for (size_t j = ln - k; j < ln; ++j)
                moved.push_back(L.children[j]);
            for (const ChildT& c : R.children)
                moved.push_back(c);
            R.children = moved;
            L.children.truncate(ln - k);
        }
        Cache lc{}, rc{};
        T::calc_cache_internal(lc, L.children.span());
        T::calc_cache_internal(rc, R.children.span());
        Children lch = L.children, rch = R.children;
        Internal& p = internal_mut(parent);
        p.children[lpos].cache = std::move(lc);
        p.children[lpos + 1].cache = std::move(rc);
        reparent(lch, left.index);
        reparent(rch, right.index);
        return p.children.size() < MIN_CHILDREN ? std::optional<ArenaIndex>(parent) : std::nullopt;
    }
    // Merge: the node given survives, its sibling is freed.
    Children merged;
    ArenaIndex survivor, gone;
    size_t survivor_pos, gone_pos;
    if (node == left) {
        merged = L.children;
        for (const ChildT& c : R.children)
            merged.push_back(c);
        L.children = merged;
        R.children.clear();
        survivor = left, gone = right, survivor_pos = lpos, gone_pos = lpos + 1;
    } else {
        merged = L.children;
        for (const ChildT& c : R.children)
            merged.push_back(c);
        R.children = merged;
        L.children.clear();
        survivor = right, gone = left, survivor_pos = lpos + 1, gone_pos = lpos;
    }
    Cache sc{};
    T::calc_cache_internal(sc, merged.span());
    Internal& p = internal_mut(parent);
    p.children[survivor_pos].cache = std::move(sc);
    p.children.remove(gone_pos);
    size_t count = p.children.size();
    free_subtree(gone);
    reindex_children_from(parent, gone_pos);
    reparent(merged, survivor.index);
    return count < MIN_CHILDREN ? std::optional<ArenaIndex>(parent) : std::nullopt;
}

template <BTreeTrait T>
void BTree<T>::collapse_root() {
    bool collapsed = false;
    while (true) {
        const Internal& r = internal(root_);
        if (r.children.size() != 1 || !r.children[0].is_internal())
            break;
        ArenaIndex c = r.children[0].index;
        std::optional<Internal> moved = internal_arena_.remove(c.index);
        if (!moved)
            panic_missing("only child of the root in the arena");
        internal_mut(root_) = std::move(*moved);
        collapsed = true;
    }
    if (!collapsed)
        return;
    Internal& r = internal_mut(root_);
    r.parent.reset();
    r.parent_slot = ROOT_SLOT;
    Children children = r.children;
    reparent(children, root_.index);
}

template <BTreeTrait T>
void BTree<T>::free_subtree(ArenaIndex node) {
    std::vector<ArenaIndex> work;
    work.reserve(1);
    work.push_back(node);
    while (!work.empty()) {
        ArenaIndex x = work.back();
        work.pop_back();
        if (x.is_internal()) {
            std::optional<Internal> n = internal_arena_.remove(x.index);
            if (!n)
                continue;
            for (const ChildT& c : n->children)
                work.push_back(c.index);
        } else {
            leaf_arena_.remove(x.index);
        }
    }
}

template <BTreeTrait T>
auto BTree<T>::remove_leaf(LeafIndex l) -> std::optional<Elem> {
    if (!leaf_arena_.contains(l.index))
        return std::nullopt;
    ArenaIdx parent = leaf(l).parent;
    ArenaIndex pi = ArenaIndex::internal(parent);
    Internal& p = internal_mut(pi);
    size_t n = p.children.size();
    p.children.remove(leaf_pos_in_parent(p, l.index));
    std::optional<Leaf> removed = leaf_arena_.remove(l.index);
    recursive_update_cache(pi, true, std::nullopt);
    if (n == 1) {
        remove_internal_node(parent);
    } else if (n <= MIN_CHILDREN) {
        std::optional<ArenaIndex> next = pi;
        while (next)
            next = handle_underfull_node(*next);
    }
    return std::move(removed->elem);
}

template <BTreeTrait T>
void BTree<T>::remove_internal_node(ArenaIdx node) {
    if (ArenaIndex::internal(node) == root_)
        return;
    std::optional<Internal> removed = internal_arena_.remove(node);
    if (!removed)
        panic_missing("removed internal node in the arena");
    if (!removed->parent)
        panic_unreachable();
    ArenaIndex parent = *removed->parent;
    size_t s = removed->parent_slot;
    Internal& p = internal_mut(parent);
    size_t n = p.children.size();
    p.children.remove(s);
    reindex_children_from(parent, s);
    if (n == 1) {
        remove_internal_node(parent.index);
    } else if (n <= MIN_CHILDREN) {
        std::optional<ArenaIndex> next = parent;
        while (next)
            next = handle_underfull_node(*next);
    }
}

template <BTreeTrait T>
void BTree<T>::filter_deleted_children(ArenaIndex node) {
    Internal& n = internal_mut(node);
    Children kept;
    for (const ChildT& c : n.children) {
        bool live =
            c.is_leaf() ? leaf_arena_.contains(c.index.index) : internal_arena_.contains(c.index.index);
        if (live)
            kept.push_back(c);
    }
    n.children = kept;
}

template <BTreeTrait T>
void BTree<T>::propagate_dirty_caches(DiffMap diffs) {
    // One pass per level: each pending difference moves one level up, and
    // differences that meet in a parent are merged before moving on.
    std::unordered_set<ArenaIndex> pending;
    for (const auto& [k, v] : diffs)
        pending.insert(k);
    while (!pending.empty()) {
        std::unordered_set<ArenaIndex> next;
        for (const ArenaIndex& key : pending) {
            ArenaIndex parent;
            CacheDiff d{};
            if (key.is_leaf()) {
                const Leaf& l = leaf(LeafIndex{key.index});
                parent = ArenaIndex::internal(l.parent);
                auto it = diffs.find(key);
                if (it == diffs.end())
                    panic_missing("cache diff of a pending leaf");
                d = std::move(it->second);
                diffs.erase(it);
                Internal& p = internal_mut(parent);
                T::apply_cache_diff(p.children[leaf_pos_in_parent(p, key.index)].cache, d);
            } else {
                const Internal& n = internal(key);
                if (!n.parent)
                    continue;
                parent = *n.parent;
                size_t s = n.parent_slot;
                auto it = diffs.find(key);
                if (it != diffs.end()) {
                    d = std::move(it->second);
                    diffs.erase(it);
                    Internal& p = internal_mut(parent);
                    T::apply_cache_diff(p.children[s].cache, d);
                } else {
                    Cache c{};
                    T::calc_cache_internal(c, n.children.span());
                    Internal& p = internal_mut(parent);
                    d = T::sub_cache(c, p.children[s].cache);
                    p.children[s].cache = std::move(c);
                }
            }
            next.insert(parent);
            auto pit = diffs.find(parent);
            if (pit != diffs.end())
                T::merge_cache_diff(pit->second, d);
            else
                diffs.emplace(parent, std::move(d));
        }
        pending = std::move(next);
    }
    root_cache_ = Cache{};
    T::calc_cache_internal(root_cache_, internal(root_).children.span());
}

} // namespace kivo::btree
