#pragma once
// Node access, queries and structural navigation of BTree (read-only walks).
#include "kivo-btree/btree.h"

namespace kivo::btree {

template <BTreeTrait T>
BTree<T>::BTree() {
    ArenaIdx r = internal_arena_.insert(Internal{});
    root_ = ArenaIndex::internal(r);
}

template <BTreeTrait T>
auto BTree<T>::internal(ArenaIndex i) const -> const Internal& {
    const Internal* n = internal_arena_.get(i.unwrap_internal());
    if (!n)
        panic_missing("internal node in the arena");
    return *n;
}

template <BTreeTrait T>
auto BTree<T>::internal_mut(ArenaIndex i) -> Internal& {
    Internal* n = internal_arena_.get_mut(i.unwrap_internal());
    if (!n)
        panic_missing("internal node in the arena");
    return *n;
}

template <BTreeTrait T>
auto BTree<T>::leaf(LeafIndex l) const -> const Leaf& {
    const Leaf* n = leaf_arena_.get(l.index);
    if (!n)
        panic_missing("leaf in the arena");
    return *n;
}

template <BTreeTrait T>
auto BTree<T>::leaf_mut(LeafIndex l) -> Leaf& {
    Leaf* n = leaf_arena_.get_mut(l.index);
    if (!n)
        panic_missing("leaf in the arena");
    return *n;
}

template <BTreeTrait T>
size_t BTree<T>::leaf_pos_in_parent(const Internal& parent, ArenaIdx leaf) const {
    for (size_t i = 0; i < parent.children.size(); ++i) {
        const ArenaIndex& c = parent.children[i].index;
        if (c.unwrap_leaf() == leaf)
            return i;
    }
    panic_missing("leaf among its parent's children");
}

template <BTreeTrait T>
template <class Q>
std::pair<std::optional<QueryResult>, Q> BTree<T>::query(const typename Q::Arg& arg) const {
    Q q = Q::init(arg);
    const Internal* node = &internal(root_);
    if (node->children.empty())
        return {std::nullopt, std::move(q)};
    bool found = true;
    while (true) {
        FindResult r = q.find_node(arg, node->children.span());
        found = found && r.found;
        const ChildT& c = node->children[r.index];
        if (c.is_internal()) {
            node = &internal(c.index);
            continue;
        }
        LeafIndex l{c.index.index};
        FindResult e = q.find_in_element(arg, leaf(l).elem);
        found = found && e.found;
        return {QueryResult{Cursor{l, e.index}, found}, std::move(q)};
    }
}

template <BTreeTrait T>
std::optional<ArenaIndex> BTree<T>::next_same_level(ArenaIndex node) const {
    if (node.is_internal()) {
        const Internal& n = internal(node);
        if (!n.parent)
            return std::nullopt;
        const Internal& p = internal(*n.parent);
        if (size_t(n.parent_slot) + 1 < p.children.size())
            return p.children[n.parent_slot + 1].index;
        auto next = next_same_level(*n.parent);
        if (!next)
            return std::nullopt;
        const Internal& nn = internal(*next);
        if (nn.children.empty())
            return std::nullopt;
        return nn.children[0].index;
    }
    const Leaf& l = leaf(LeafIndex{node.index});
    ArenaIndex parent = ArenaIndex::internal(l.parent);
    const Internal& p = internal(parent);
    size_t i = leaf_pos_in_parent(p, node.index);
    if (i + 1 < p.children.size())
        return p.children[i + 1].index;
    auto next = next_same_level(parent);
    if (!next)
        return std::nullopt;
    const Internal& nn = internal(*next);
    if (nn.children.empty())
        panic_missing("children of the next node on the level");
    return nn.children[0].index;
}

template <BTreeTrait T>
std::optional<ArenaIndex> BTree<T>::prev_same_level(ArenaIndex node) const {
    if (node.is_internal()) {
        const Internal& n = internal(node);
        if (!n.parent)
            return std::nullopt;
        const Internal& p = internal(*n.parent);
        if (n.parent_slot > 0) {
            if (n.parent_slot - 1u >= p.children.size())
                panic_unreachable();
            return p.children[n.parent_slot - 1].index;
        }
        auto prev = prev_same_level(*n.parent);
        if (!prev)
            return std::nullopt;
        const Internal& pn = internal(*prev);
        if (pn.children.empty())
            return std::nullopt;
        return pn.children.back().index;
    }
    const Leaf& l = leaf(LeafIndex{node.index});
    ArenaIndex parent = ArenaIndex::internal(l.parent);
    const Internal& p = internal(parent);
    size_t i = leaf_pos_in_parent(p, node.index);
    if (i > 0)
        return p.children[i - 1].index;
    auto prev = prev_same_level(parent);
    if (!prev)
        return std::nullopt;
    const Internal& pn = internal(*prev);
    if (pn.children.empty())
        panic_missing("children of the previous node on the level");
    return pn.children.back().index;
}

template <BTreeTrait T>
std::optional<LeafIndex> BTree<T>::next_leaf(LeafIndex l) const {
    auto n = next_same_level(l.arena());
    if (!n)
        return std::nullopt;
    return LeafIndex{n->unwrap_leaf()};
}

template <BTreeTrait T>
std::optional<LeafIndex> BTree<T>::prev_leaf(LeafIndex l) const {
    auto n = prev_same_level(l.arena());
    if (!n)
        return std::nullopt;
    return LeafIndex{n->unwrap_leaf()};
}

template <BTreeTrait T>
std::optional<LeafIndex> BTree<T>::first_leaf() const {
    const Internal* node = &internal(root_);
    while (true) {
        if (node->children.empty())
            return std::nullopt;
        const ChildT& c = node->children[0];
        if (c.is_leaf())
            return LeafIndex{c.index.index};
        node = &internal(c.index);
    }
}

template <BTreeTrait T>
std::optional<LeafIndex> BTree<T>::last_leaf() const {
    const Internal* node = &internal(root_);
    while (true) {
        if (node->children.empty())
            return std::nullopt;
        const ChildT& c = node->children.back();
        if (c.is_leaf())
            return LeafIndex{c.index.index};
        node = &internal(c.index);
    }
}

template <BTreeTrait T>
Path BTree<T>::get_path_to_leaf(ArenaIndex node) const {
    // Collected leaf-first, then reversed; an 11th step stops.
    Path rev;
    ArenaIndex cur = node;
    while (true) {
        if (cur == root_) {
            rev.push_back(Idx{root_, 0});
            break;
        }
        if (cur.is_leaf()) {
            const Leaf& l = leaf(LeafIndex{cur.index});
            ArenaIndex parent = ArenaIndex::internal(l.parent);
            size_t pos = leaf_pos_in_parent(internal(parent), cur.index);
            rev.push_back(Idx{cur, static_cast<uint8_t>(pos)});
            cur = parent;
        } else {
            const Internal& n = internal(cur);
            rev.push_back(Idx{cur, n.parent_slot});
            if (!n.parent)
                panic_missing("parent of a non-root internal node");
            cur = *n.parent;
        }
    }
    Path out;
    for (size_t i = rev.size(); i > 0; --i)
        out.push_back(rev[i - 1]);
    return out;
}

template <BTreeTrait T>
std::optional<Path> BTree<T>::first_path() const {
    const Internal* node = &internal(root_);
    if (node->children.empty())
        return std::nullopt;
    Path path;
    path.push_back(Idx{root_, 0});
    while (true) {
        const ChildT& c = node->children[0];
        path.push_back(Idx{c.index, 0});
        if (c.is_leaf())
            return path;
        node = &internal(c.index);
    }
}

template <BTreeTrait T>
std::optional<Path> BTree<T>::last_path() const {
    const Internal* node = &internal(root_);
    if (node->children.empty())
        return std::nullopt;
    Path path;
    path.push_back(Idx{root_, 0});
    while (true) {
        size_t last = node->children.size() - 1;
        const ChildT& c = node->children[last];
        path.push_back(Idx{c.index, static_cast<uint8_t>(last)});
        if (c.is_leaf())
            return path;
        node = &internal(c.index);
    }
}

template <BTreeTrait T>
bool BTree<T>::next_same_level_in_path(Path& path, size_t depth) const {
    if (depth < 2)
        return false;
    const Internal& p = internal(path[depth - 2].arena);
    size_t pos = path[depth - 1].arr;
    if (pos + 1 < p.children.size()) {
        path[depth - 1] = Idx{p.children[pos + 1].index, static_cast<uint8_t>(pos + 1)};
        return true;
    }
    if (!next_same_level_in_path(path, depth - 1))
        return false;
    const Internal& np = internal(path[depth - 2].arena);
    path[depth - 1] = Idx{np.children[0].index, 0};
    return true;
}

template <BTreeTrait T>
std::optional<Cursor> BTree<T>::end_cursor() const {
    auto l = last_leaf();
    if (!l)
        return std::nullopt;
    return Cursor{*l, static_cast<uint64_t>(leaf(*l).elem.rle_len())};
}

template <BTreeTrait T>
std::optional<Cursor> BTree<T>::cursor_to_prev_end(Cursor cursor) const {
    if (cursor.offset != 0)
        return cursor;
    auto prev = prev_leaf(cursor.leaf);
    if (!prev)
        return std::nullopt;
    return Cursor{*prev, static_cast<uint64_t>(leaf(*prev).elem.rle_len())};
}

template <BTreeTrait T>
std::strong_ordering BTree<T>::compare_pos(Cursor a, Cursor b) const {
    if (a.leaf == b.leaf)
        return a.offset <=> b.offset;
    const Leaf& la = leaf(a.leaf);
    const Leaf& lb = leaf(b.leaf);
    if (la.parent == lb.parent) {
        const Internal& p = internal(ArenaIndex::internal(la.parent));
        for (const ChildT& c : p.children) {
            if (c.index.index == a.leaf.index)
                return std::strong_ordering::less;
            if (c.index.index == b.leaf.index)
                return std::strong_ordering::greater;
        }
        panic_missing("either leaf among their shared parent's children");
    }
    ArenaIndex na = ArenaIndex::internal(la.parent);
    ArenaIndex nb = ArenaIndex::internal(lb.parent);
    while (true) {
        const Internal& ia = internal(na);
        const Internal& ib = internal(nb);
        if (!ia.parent || !ib.parent)
            panic_missing("common ancestor of the two leaves");
        if (*ia.parent == *ib.parent)
            return ia.parent_slot <=> ib.parent_slot;
        na = *ia.parent;
        nb = *ib.parent;
    }
}

template <BTreeTrait T>
std::optional<Cursor> BTree<T>::shift_cursor_by_one(Cursor& cursor) const {
    const Leaf& l = leaf(cursor.leaf);
    uint64_t offset = cursor.offset + 1;
    if (offset < l.elem.rle_len()) {
        cursor.offset = offset;
        return cursor;
    }
    ArenaIndex parent = ArenaIndex::internal(l.parent);
    const Internal* p = &internal(parent);
    size_t i = leaf_pos_in_parent(*p, cursor.leaf.index);
    cursor.offset = offset;
    // Carry what is left past the element into the following elements,
    // passing over elements of length 0.
    uint64_t carried = offset - l.elem.rle_len();
    size_t pos = i + 1;
    while (true) {
        for (; pos < p->children.size(); ++pos) {
            LeafIndex li{p->children[pos].index.unwrap_leaf()};
            uint64_t len = leaf(li).elem.rle_len();
            if (len > carried) {
                cursor = Cursor{li, carried};
                return cursor;
            }
            carried -= len;
        }
        auto next = next_same_level(parent);
        if (!next)
            return std::nullopt;
        parent = *next;
        p = &internal(parent);
        pos = 0;
        carried = 0;
        cursor.offset = 0;
    }
}

template <BTreeTrait T>
template <class SubtreeF, class LeafF>
void BTree<T>::sum_caches_before_leaf(Cursor position, SubtreeF&& subtree, LeafF&& leaf_part) const {
    Path path = get_path_to_leaf(position.leaf.arena());
    if (path.empty())
        panic_missing("path to the cursor's leaf");
    const Internal* node = &internal(path[0].arena);
    for (size_t k = 1; k < path.size(); ++k) {
        for (size_t i = 0; i < path[k].arr; ++i)
            subtree(node->children[i].cache);
        if (k + 1 < path.size())
            node = &internal(path[k].arena);
    }
    leaf_part(leaf(position.leaf).elem, position.offset);
}

template <BTreeTrait T>
auto BTree<T>::iter() const -> Iter {
    auto path = first_path();
    if (!path) {
        Path p;
        p.push_back(Idx{root_, 0});
        return Iter(this, p, 0);
    }
    path->pop_back();
    return Iter(this, *path, 0);
}

template <BTreeTrait T>
auto BTree<T>::Iter::next() -> const Elem* {
    if (path_.empty())
        return nullptr;
    while (true) {
        const Internal& n = tree_->internal(path_.back().arena);
        if (pos_ < n.children.size()) {
            LeafIndex l{n.children[pos_++].index.unwrap_leaf()};
            return &tree_->leaf(l).elem;
        }
        if (!tree_->next_same_level_in_path(path_, path_.size())) {
            path_.clear();
            return nullptr;
        }
        pos_ = 0;
    }
}

template <BTreeTrait T>
auto BTree<T>::to_vec() const -> std::vector<Elem> {
    std::vector<Elem> out;
    for_each([&](const Elem& e) { out.push_back(e); });
    return out;
}

} // namespace kivo::btree
