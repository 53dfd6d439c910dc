#pragma once

// The index of a tree node with many children: a ChildTree (a B-tree of
// child entries in NodePosition order, each counting 1) and a map from each
// child's TreeID to the leaf holding its entry, so that inserting, removing
// and finding the index of a child stay logarithmic.
//
// Invariant: every entry's TreeID is in the leaf map, pointing at its leaf,
// and nothing else is. Two entries with equal NodePositions never meet in
// one index: inserting one is an internal error, as is a push_last that does
// not sort after the last entry.
//
// Owned by one parent's children list of a TreeState; not thread-safe.

#include "kivo-internal/state/tree_children.h"

#include <cstddef>
#include <optional>
#include <unordered_map>

namespace kivo {

class TreeChildIndex {
public:
    // An entry of the index: a child at its position.
    using Entry = ChildTreeElem;

    // An empty index.
    [[nodiscard]] static TreeChildIndex new_() { return {}; }

    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(tree_.root_cache().len); }
    [[nodiscard]] bool empty() const { return size() == 0; }

    // Inserts the entry at its place in NodePosition order.
    void insert_sorted(NodePosition position, TreeID id);
    // Appends the entry after the last one; it must sort after every entry.
    void push_last(NodePosition position, TreeID id);
    // Removes the child's entry; nothing when the child is not indexed.
    void remove_child(TreeID id);

    // The child's place among its siblings (0 for the first).
    [[nodiscard]] std::optional<std::size_t> index_of_child(TreeID id) const;
    // The entry at `index`, or null past the last entry. Valid until the
    // next change of the index.
    [[nodiscard]] const Entry* entry_at(std::size_t index) const;
    // The index of the entry equal to `position`, or else the index at which
    // it would be inserted.
    [[nodiscard]] std::size_t index_of_position(const NodePosition& position) const;

    // Calls f(const Entry&) for every entry in order.
    template <typename F>
    void for_each(F&& f) const {
        auto it = tree_.iter();
        while (const Entry* e = it.next()) {
            f(*e);
        }
    }

    // Checks the B-tree's shape and caches and the leaf map against it.
    void check() const;

private:
    [[nodiscard]] std::size_t index_of_leaf(btree::LeafIndex leaf) const;

    ChildTree tree_;
    std::unordered_map<TreeID, btree::LeafIndex> leaf_of_child_;
};

} // namespace kivo
