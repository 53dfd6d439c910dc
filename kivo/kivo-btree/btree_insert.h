#pragma once
// Growth of BTree: push, prepend, insertion at a cursor, leaf cuts, node
// splits, in-place leaf edits, sequence insertion and bulk building.
//
// Every operation that brings a node to 12 children splits it before it
// returns, and brings the caches up to date before any split, so a split
// always reads correct entries.
#include "kivo-btree/btree.h"

namespace kivo::btree {

template <BTreeTrait T>
void BTree<T>::reparent(const Children& children, ArenaIdx parent) {
    for (size_t i = 0; i < children.size(); ++i) {
        const ChildT& c = children[i];
        if (c.is_internal()) {
            Internal& n = internal_mut(c.index);
            n.parent = ArenaIndex::internal(parent);
            n.parent_slot = static_cast<uint8_t>(i);
        } else {
            leaf_mut(LeafIndex{c.index.index}).parent = parent;
        }
    }
}

template <BTreeTrait T>
Cursor BTree<T>::push(Elem elem) {
    Cache c = T::get_elem_cache(elem);
    CacheDiff diff = T::sub_cache(c, Cache{});
    Internal& r = internal_mut(root_);
    if (r.children.empty()) {
        ArenaIdx l = new_leaf(std::move(elem), root_.index);
        internal_mut(root_).children.push_back(ChildT{ArenaIndex::leaf(l), c});
        recursive_update_cache(root_, true, diff);
        return Cursor{LeafIndex{l}, 0};
    }
    LeafIndex last = *last_leaf();
    Leaf& ll = leaf_mut(last);
    if (elem_can_merge(ll.elem, elem)) {
        uint64_t m = ll.elem.rle_len();
        const Cache before = T::get_elem_cache(ll.elem);
        ll.elem.merge_right(std::move(elem));
        // New cache minus old: not every cache adds up under a merge.
        recursive_update_cache(last.arena(), true, T::sub_cache(T::get_elem_cache(ll.elem), before));
        return Cursor{last, m};
    }
    ArenaIdx parent = ll.parent;
    ArenaIdx l = new_leaf(std::move(elem), parent);
    Internal& p = internal_mut(ArenaIndex::internal(parent));
    p.children.push_back(ChildT{ArenaIndex::leaf(l), c});
    bool full = p.is_full();
    recursive_update_cache(ArenaIndex::internal(parent), true, diff);
    if (full)
        split_node(ArenaIndex::internal(parent));
    return Cursor{LeafIndex{l}, 0};
}

template <BTreeTrait T>
LeafIndex BTree<T>::prepend(Elem elem) {
    Cache c = T::get_elem_cache(elem);
    Internal& r = internal_mut(root_);
    if (r.children.empty()) {
        ArenaIdx l = new_leaf(std::move(elem), root_.index);
        internal_mut(root_).children.push_back(ChildT{ArenaIndex::leaf(l), c});
        recursive_update_cache(root_, true, T::sub_cache(c, Cache{}));
        return LeafIndex{l};
    }
    LeafIndex first = *first_leaf();
    Leaf& fl = leaf_mut(first);
    if (elem_can_merge(elem, fl.elem) || fl.elem.rle_len() == 0) {
        fl.elem.merge_left(std::move(elem));
        recursive_update_cache(first.arena(), true, std::nullopt);
        return first;
    }
    ArenaIdx parent = fl.parent;
    ArenaIdx l = new_leaf(std::move(elem), parent);
    Internal& p = internal_mut(ArenaIndex::internal(parent));
    p.children.insert(0, ChildT{ArenaIndex::leaf(l), c});
    bool full = p.is_full();
    recursive_update_cache(first.arena(), true, T::sub_cache(c, Cache{}));
    if (full)
        split_node(ArenaIndex::internal(parent));
    return LeafIndex{l};
}

template <BTreeTrait T>
std::pair<Cursor, LeafList> BTree<T>::insert_by_cursor(Cursor cursor, Elem elem) {
    Cache c = T::get_elem_cache(elem);
    CacheDiff diff = T::sub_cache(c, Cache{});
    Leaf& l = leaf_mut(cursor.leaf);
    // When the element absorbs the new one, the caches above change by the
    // element's new cache minus its old one: not every cache adds up under
    // a merge (a count of marked elements counts a merged pair once).
    const Cache before = T::get_elem_cache(l.elem);
    const auto absorbed = [&] { return T::sub_cache(T::get_elem_cache(l.elem), before); };
    auto taken = elem_try_insert(l.elem, cursor.offset, std::move(elem));
    if (taken) {
        recursive_update_cache(cursor.leaf.arena(), true, absorbed());
        return {cursor, {}};
    }
    elem = std::move(taken.error());
    if (cursor.offset == 0 && elem_can_merge(elem, l.elem)) {
        l.elem.merge_left(std::move(elem));
        recursive_update_cache(cursor.leaf.arena(), true, absorbed());
        return {Cursor{cursor.leaf, 0}, {}};
    }
    if (cursor.offset == l.elem.rle_len() && elem_can_merge(l.elem, elem)) {
        l.elem.merge_right(std::move(elem));
        recursive_update_cache(cursor.leaf.arena(), true, absorbed());
        return {cursor, {}};
    }
    LeafSplit s = split_leaf_if_needed(cursor);
    ArenaIdx nl = new_leaf(std::move(elem), s.parent.index);
    Internal& p = internal_mut(s.parent);
    p.children.insert(s.insert_pos, ChildT{ArenaIndex::leaf(nl), c});
    bool full = p.is_full();
    recursive_update_cache(cursor.leaf.arena(), true, diff);
    if (full)
        split_node(s.parent);
    LeafList cut;
    if (s.split_off)
        cut.push_back(*s.split_off);
    return {Cursor{LeafIndex{nl}, 0}, cut};
}

template <BTreeTrait T>
template <class Q>
std::pair<Cursor, LeafList> BTree<T>::insert_by_query_result(const typename Q::Arg& arg, Elem elem) {
    auto [result, q] = query<Q>(arg);
    if (!result)
        return {push(std::move(elem)), {}};
    leaf(result->cursor.leaf);
    return insert_by_cursor(result->cursor, std::move(elem));
}

template <BTreeTrait T>
LeafSplit BTree<T>::split_leaf_if_needed(Cursor cursor) {
    while (true) {
        Leaf& l = leaf_mut(cursor.leaf);
        ArenaIndex parent = ArenaIndex::internal(l.parent);
        Internal& p = internal_mut(parent);
        size_t k = leaf_pos_in_parent(p, cursor.leaf.index);
        LeafSplit s;
        s.parent = parent;
        if (k > 0)
            s.left_leaf = LeafIndex{p.children[k - 1].index.unwrap_leaf()};
        uint64_t n = l.elem.rle_len();
        uint64_t o = cursor.offset;
        if (o == 0) {
            s.insert_pos = k;
            s.next_cursor = Cursor{cursor.leaf, 0};
            return s;
        }
        if (o == n) {
            s.insert_pos = k + 1;
            if (k + 1 < p.children.size()) {
                s.next_cursor = Cursor{LeafIndex{p.children[k + 1].index.unwrap_leaf()}, 0};
            } else if (auto next = next_same_level(cursor.leaf.arena())) {
                s.next_cursor = Cursor{LeafIndex{next->unwrap_leaf()}, 0};
            }
            return s;
        }
        if (o > n)
            panic("elem.rle_len=" + std::to_string(n) + " but pos.offset=" + std::to_string(o) +
                  " Elem:" + elem_debug(l.elem));
        if (p.children.size() >= MAX_CHILDREN - 1) {
            split_node(parent);
            continue;
        }
        Elem right = l.elem.split(o);
        Cache rc = T::get_elem_cache(right);
        Cache lc = T::get_elem_cache(l.elem);
        ArenaIdx nl = new_leaf(std::move(right), parent.index);
        p.children[k].cache = lc;
        p.children.insert(k + 1, ChildT{ArenaIndex::leaf(nl), rc});
        s.insert_pos = k + 1;
        s.next_cursor = Cursor{LeafIndex{nl}, 0};
        s.split_off = LeafIndex{nl};
        return s;
    }
}

template <BTreeTrait T>
void BTree<T>::split_node(ArenaIndex node) {
    Internal& n = internal_mut(node);
    std::optional<ArenaIndex> parent = n.parent;
    size_t w = n.parent_slot;
    size_t cnt = n.children.size();
    size_t c = cnt / 2;
    Children right;
    for (size_t i = c; i < cnt; ++i)
        right.push_back(n.children[i]);
    n.children.truncate(c);
    Cache left_cache{};
    T::calc_cache_internal(left_cache, n.children.span());
    ArenaIdx r = internal_arena_.insert(Internal{parent, ROOT_SLOT, {}});
    reparent(right, r);
    Cache right_cache{};
    T::calc_cache_internal(right_cache, right.span());
    internal_mut(ArenaIndex::internal(r)).children = right;
    if (!parent) {
        split_root(std::move(left_cache), ChildT{ArenaIndex::internal(r), std::move(right_cache)});
        return;
    }
    Internal& p = internal_mut(*parent);
    if (w >= p.children.size())
        panic("index out of bounds: the len is " + std::to_string(p.children.size()) + " but the index is " +
              std::to_string(w));
    p.children[w].cache = std::move(left_cache);
    p.children.insert(w + 1, ChildT{ArenaIndex::internal(r), std::move(right_cache)});
    reindex_children_from(*parent, w + 1);
    if (internal(*parent).is_full())
        split_node(*parent);
}

template <BTreeTrait T>
void BTree<T>::split_root(Cache left_cache, ChildT right) {
    Internal& rn = internal_mut(right.index);
    rn.parent = root_;
    rn.parent_slot = 1;
    Internal& r = internal_mut(root_);
    Children content = r.children;
    r.children.clear();
    ArenaIdx left = internal_arena_.insert(Internal{root_, 0, content});
    Internal& root = internal_mut(root_);
    root_cache_ = Cache{};
    root.children.push_back(ChildT{ArenaIndex::internal(left), std::move(left_cache)});
    root.children.push_back(std::move(right));
    T::calc_cache_internal(root_cache_, root.children.span());
    reparent(content, left);
}

template <BTreeTrait T>
template <class Edit>
std::pair<bool, LeafList> BTree<T>::update_leaf(LeafIndex leaf_index, Edit&& edit) {
    Leaf* l = &leaf_mut(leaf_index);
    ArenaIdx parent = l->parent;
    NewElems<Elem> ne;
    if constexpr (std::is_void_v<std::invoke_result_t<Edit, Elem&>>)
        edit(l->elem);
    else
        ne = edit(l->elem);
    // New elements of length 0 never become leaves.
    if (ne.first && ne.first->rle_len() == 0)
        ne.first.reset();
    if (ne.second && ne.second->rle_len() == 0)
        ne.second.reset();
    if (!ne.first && ne.second) {
        ne.first = std::move(ne.second);
        ne.second.reset();
    }
    // An emptied element with new elements behind it: the first takes its place.
    if (l->elem.rle_len() == 0 && ne.first) {
        l->elem = std::move(*ne.first);
        ne.first = std::move(ne.second);
        ne.second.reset();
        ne.cache_changed = true;
    }
    if (l->elem.rle_len() == 0) {
        leaf_arena_.remove(leaf_index.index);
        ArenaIndex pi = ArenaIndex::internal(parent);
        Internal& p = internal_mut(pi);
        size_t before = p.children.size();
        p.children.remove(leaf_pos_in_parent(p, leaf_index.index));
        recursive_update_cache(pi, true, std::nullopt);
        if (before < MIN_CHILDREN + 1) {
            std::optional<ArenaIndex> next = pi;
            while (next)
                next = handle_underfull_node(*next);
        }
        return {false, {}};
    }
    if (ne.cache_changed)
        recursive_update_cache(leaf_index.arena(), true, std::nullopt);
    if (!ne.first)
        return {true, {}};
    ArenaIndex pi = ArenaIndex::internal(parent);
    size_t k = leaf_pos_in_parent(internal(pi), leaf_index.index);
    if (!ne.second) {
        const Internal& p = internal(pi);
        if (k + 1 < p.children.size()) {
            LeafIndex next{p.children[k + 1].index.unwrap_leaf()};
            Leaf& nl = leaf_mut(next);
            if (elem_can_merge(*ne.first, nl.elem)) {
                nl.elem.merge_left(std::move(*ne.first));
                recursive_update_cache(next.arena(), true, std::nullopt);
                LeafList out;
                out.push_back(next);
                return {true, out};
            }
        }
    }
    size_t count = ne.second ? 2 : 1;
    if (internal(pi).children.size() + count >= MAX_CHILDREN) {
        split_node(pi);
        parent = leaf(leaf_index).parent;
        pi = ArenaIndex::internal(parent);
        k = leaf_pos_in_parent(internal(pi), leaf_index.index);
    }
    LeafList out;
    std::optional<Elem>* items[2] = {&ne.first, &ne.second};
    for (size_t i = 0; i < count; ++i) {
        Elem e = std::move(**items[i]);
        Cache c = T::get_elem_cache(e);
        ArenaIdx nl = new_leaf(std::move(e), parent);
        internal_mut(pi).children.insert(k + 1 + i, ChildT{ArenaIndex::leaf(nl), c});
        out.push_back(LeafIndex{nl});
    }
    if (internal(pi).is_full())
        panic("a leaf split left its parent full");
    recursive_update_cache(pi, true, std::nullopt);
    return {true, out};
}

template <BTreeTrait T>
void BTree<T>::insert_many_by_cursor(std::optional<Cursor> cursor, std::vector<Elem> elements) {
    if (elements.empty())
        return;
    auto insert_one = [&](Elem e) {
        if (cursor)
            insert_by_cursor(*cursor, std::move(e));
        else
            push(std::move(e));
    };
    if (elements.size() == 1) {
        insert_one(std::move(elements[0]));
        return;
    }
    // Join neighbours pairwise from the front; a joined element is not offered
    // the next one again.
    std::vector<Elem> list;
    list.reserve(elements.size());
    for (size_t i = 0; i < elements.size();) {
        if (i + 1 < elements.size() && elem_can_merge(elements[i], elements[i + 1])) {
            elements[i].merge_right(std::move(elements[i + 1]));
            list.push_back(std::move(elements[i]));
            i += 2;
        } else {
            list.push_back(std::move(elements[i]));
            i += 1;
        }
    }
    if (list.size() == 1) {
        insert_one(std::move(list[0]));
        return;
    }
    if (!cursor) {
        if (!is_empty())
            panic("Cursor must be provided when tree is not empty");
        fill_empty_root(std::move(list));
        return;
    }
    LeafSplit s = split_leaf_if_needed(*cursor);
    size_t first = 0;
    if (cursor->offset == 0 && s.left_leaf) {
        Leaf& ll = leaf_mut(*s.left_leaf);
        while (first < list.size() && elem_can_merge(ll.elem, list[first])) {
            ll.elem.merge_right(std::move(list[first]));
            ++first;
        }
        recursive_update_cache(s.left_leaf->arena(), true, std::nullopt);
    }
    Cursor pos = s.next_cursor ? *s.next_cursor : *cursor;
    for (size_t i = list.size(); i > first; --i)
        pos = insert_by_cursor(pos, std::move(list[i - 1])).first;
}

template <BTreeTrait T>
void BTree<T>::fill_empty_root(std::vector<Elem> elements) {
    // Ten children to a node, level by level; the top level's children then
    // move into the existing root, which keeps its index.
    struct Pending {
        ArenaIdx idx;
        Children children;
    };
    if (elements.empty())
        return;
    std::vector<Pending> level;
    level.reserve(elements.size() / 10 + 1);
    leaf_arena_.reserve(leaf_arena_.storage_len() + elements.size());
    for (Elem& e : elements) {
        if (level.empty() || level.back().children.size() == 10)
            level.push_back(Pending{internal_arena_.insert(Internal{}), {}});
        Cache c = T::get_elem_cache(e);
        ArenaIdx l = new_leaf(std::move(e), level.back().idx);
        level.back().children.push_back(ChildT{ArenaIndex::leaf(l), std::move(c)});
    }
    while (level.size() > 1) {
        std::vector<Pending> up;
        up.reserve(level.size() / 10 + 1);
        for (Pending& p : level) {
            if (up.empty() || up.back().children.size() == 10)
                up.push_back(Pending{internal_arena_.insert(Internal{}), {}});
            Cache c{};
            T::calc_cache_internal(c, p.children.span());
            Internal& node = internal_mut(ArenaIndex::internal(p.idx));
            node.children = p.children;
            node.parent = ArenaIndex::internal(up.back().idx);
            node.parent_slot = static_cast<uint8_t>(up.back().children.size());
            up.back().children.push_back(ChildT{ArenaIndex::internal(p.idx), std::move(c)});
        }
        level = std::move(up);
    }
    Pending top = std::move(level[0]);
    internal_arena_.remove(top.idx);
    Internal& r = internal_mut(root_);
    r.children = top.children;
    r.parent.reset();
    r.parent_slot = ROOT_SLOT;
    root_cache_ = Cache{};
    T::calc_cache_internal(root_cache_, r.children.span());
    reparent(top.children, root_.index);
}

template <BTreeTrait T>
BTree<T> BTree<T>::build_from_elements(std::vector<Elem> elements) {
    BTree t;
    t.fill_empty_root(std::move(elements));
    return t;
}

} // namespace kivo::btree
