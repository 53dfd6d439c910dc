#pragma once
// Consistency check, balance report and text form of BTree.
#include <iostream>
#include <map>
#include <sstream>

#include "kivo-btree/btree.h"

namespace kivo::btree {

namespace detail_check {
template <class A, class B>
[[noreturn]] void fail_eq(const A& left, const B& right, const std::string& extra = "") {
    std::ostringstream os;
    os << "check failed";
    if (!extra.empty())
        os << ": " << extra;
    os << ": " << left << " != " << right;
    panic(os.str());
}
} // namespace detail_check

// Stops at the first violation of the tree's invariants: root and parent
// links, non-empty non-root nodes, one child kind per node, positions, every
// cache equal to its recomputation, all leaves at one depth, at most 11
// children per node, and every arena entry reachable from the root.
template <BTreeTrait T>
void BTree<T>::check() const {
    internal_arena_.for_each([&](ArenaIdx i, const Internal& n) {
        ArenaIndex self = ArenaIndex::internal(i);
        if (!(self == root_) && n.children.empty())
            panic("check: a non-root internal node has no children");
        if (n.children.size() >= MAX_CHILDREN)
            panic("check: an internal node has MAX_CHILDREN or more children");
        for (size_t p = 0; p < n.children.size(); ++p) {
            const ChildT& c = n.children[p];
            if (!c.is_internal())
                continue;
            if (n.is_child_leaf())
                panic("check: an internal node holds both leaves and internal nodes");
            const Internal& child = internal(c.index);
            if (child.parent_slot != p)
                detail_check::fail_eq(unsigned(child.parent_slot), p);
            if (!child.parent || !(*child.parent == self))
                detail_check::fail_eq(child.parent ? *child.parent : ArenaIndex{}, self);
            Cache expect{};
            T::calc_cache_internal(expect, child.children.span());
            if (!(c.cache == expect)) {
                std::ostringstream extra;
                extra << "index=" << i << " child_index=" << c.index;
                detail_check::fail_eq(cache_debug(c.cache), cache_debug(expect), extra.str());
            }
        }
        if (!n.parent) {
            if (!(root_ == self))
                detail_check::fail_eq(root_, self);
        } else {
            const Internal& parent = internal(*n.parent);
            if (n.parent_slot >= parent.children.size())
                panic_missing("child at the node's slot in its parent");
            if (!(parent.children[n.parent_slot].index == self))
                detail_check::fail_eq(parent.children[n.parent_slot].index, self);
            get_path_to_leaf(self);
        }
    });
    Cache rc{};
    T::calc_cache_internal(rc, internal(root_).children.span());
    if (!(rc == root_cache_))
        detail_check::fail_eq(cache_debug(root_cache_), cache_debug(rc), "root_cache");
    std::optional<size_t> depth;
    leaf_arena_.for_each([&](ArenaIdx i, const Leaf& l) {
        size_t d = 1;
        ArenaIndex cur = ArenaIndex::internal(l.parent);
        while (true) {
            const Internal& n = internal(cur);
            if (!n.parent)
                break;
            cur = *n.parent;
            ++d;
        }
        if (!(cur == root_))
            detail_check::fail_eq(cur, root_);
        if (depth && *depth != d) {
            std::cerr << "[" << __FILE__ << ":" << __LINE__ << "] leaf_index = " << LeafIndex{i} << "\n";
            std::cerr << "[" << __FILE__ << ":" << __LINE__
                      << "] leaf_node = LeafNode { elem: " << elem_debug(l.elem) << ", parent: " << l.parent
                      << " }\n";
            detail_check::fail_eq(d, *depth);
        }
        depth = d;
        const Internal& p = internal(ArenaIndex::internal(l.parent));
        const ChildT& entry = p.children[leaf_pos_in_parent(p, i)];
        Cache expect = T::get_elem_cache(l.elem);
        if (!(entry.cache == expect))
            detail_check::fail_eq(cache_debug(entry.cache), cache_debug(expect), "leaf cache");
        get_path_to_leaf(ArenaIndex::leaf(i));
    });
    // Reachability: the arenas hold nothing the root does not reach.
    size_t internals = 0, leaves = 0;
    std::vector<ArenaIndex> stack{root_};
    while (!stack.empty()) {
        ArenaIndex x = stack.back();
        stack.pop_back();
        if (x.is_leaf()) {
            leaf(LeafIndex{x.index});
            ++leaves;
            continue;
        }
        ++internals;
        for (const ChildT& c : internal(x).children)
            stack.push_back(c.index);
    }
    if (internals != internal_arena_.len())
        detail_check::fail_eq(internals, internal_arena_.len(), "reachable internal nodes");
    if (leaves != leaf_arena_.len())
        detail_check::fail_eq(leaves, leaf_arena_.len(), "reachable leaves");
}

template <BTreeTrait T>
void BTree<T>::diagnose() const {
    std::map<size_t, size_t> nodes, lens;
    internal_arena_.for_each([&](ArenaIdx, const Internal& n) { ++nodes[n.children.size()]; });
    leaf_arena_.for_each([&](ArenaIdx, const Leaf& l) { ++lens[static_cast<size_t>(l.elem.rle_len())]; });
    auto print = [](const std::map<size_t, size_t>& m) {
        std::cerr << "[" << __FILE__ << ":" << __LINE__ << "] size_counter = {\n";
        for (auto [k, v] : m)
            std::cerr << "    " << k << ": " << v << ",\n";
        std::cerr << "}\n";
    };
    print(nodes);
    print(lens);
}

template <BTreeTrait T>
std::string BTree<T>::to_string() const {
    std::ostringstream os;
    os << "BTree\n";
    os << "    Root Arena(" << root_ << ") Cache: " << cache_debug(root_cache_) << "\n";
    auto write = [&](auto&& self, const Internal& node, size_t level) -> void {
        std::string indent(level * 4, ' ');
        for (const ChildT& c : node.children) {
            if (c.is_internal()) {
                const Internal& n = internal(c.index);
                os << indent << unsigned(n.parent_slot) << " Arena(" << c.index
                   << ") Cache: " << cache_debug(c.cache) << "\n";
                self(self, n, level + 1);
            } else {
                const Leaf& l = leaf(LeafIndex{c.index.index});
                os << indent << "Leaf(" << elem_debug(l.elem) << ") Arena(" << c.index << ") Parent("
                   << l.parent << ") Cache: " << cache_debug(c.cache) << "\n";
            }
        }
    };
    write(write, internal(root_), 1);
    return os.str();
}

} // namespace kivo::btree
