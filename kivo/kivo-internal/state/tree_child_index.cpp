#include "kivo-internal/state/tree_child_index.h"

#include <memory>
#include <utility>

namespace kivo {

void TreeChildIndex::insert_sorted(NodePosition position, TreeID id) {
    Entry entry{std::make_shared<const NodePosition>(std::move(position)), id};
    btree::LeafIndex leaf;
    if (tree_.is_empty()) {
        leaf = tree_.push(std::move(entry)).leaf;
    } else {
        const auto [result, q] = tree_.query<ChildTreeKeyQuery>(*entry.pos);
        if (!result) {
            panic_unreachable();
        }
        if (result->found && result->cursor.offset == 0) {
            panic("assertion failed: a child with an equal NodePosition exists");
        }
        leaf = tree_.insert_by_cursor(result->cursor, std::move(entry)).first.leaf;
    }
    leaf_of_child_[id] = leaf;
}

void TreeChildIndex::push_last(NodePosition position, TreeID id) {
    if (const auto last = tree_.last_leaf()) {
        if (!(*tree_.get_elem(*last).pos < position)) {
            panic("assertion failed: children appended out of order");
        }
    }
    const btree::Cursor c = tree_.push(Entry{std::make_shared<const NodePosition>(std::move(position)), id});
    leaf_of_child_[id] = c.leaf;
}

void TreeChildIndex::remove_child(TreeID id) {
    const auto it = leaf_of_child_.find(id);
    if (it == leaf_of_child_.end()) {
        return;
    }
    const btree::LeafIndex leaf = it->second;
    leaf_of_child_.erase(it);
    (void)tree_.remove_leaf(leaf);
}

std::size_t TreeChildIndex::index_of_leaf(btree::LeafIndex leaf) const {
    std::size_t n = 0;
    tree_.sum_caches_before_leaf(
        btree::Cursor{leaf, 0}, [&](const ChildTreeCache& c) { n += static_cast<std::size_t>(c.len); },
        [](const Entry&, std::uint64_t) {});
    return n;
}

std::optional<std::size_t> TreeChildIndex::index_of_child(TreeID id) const {
    if (leaf_of_child_.empty()) {
        return std::nullopt;
    }
    const auto it = leaf_of_child_.find(id);
    if (it == leaf_of_child_.end()) {
        return std::nullopt;
    }
    return index_of_leaf(it->second);
}

const TreeChildIndex::Entry* TreeChildIndex::entry_at(std::size_t index) const {
    if (index >= size()) {
        return nullptr;
    }
    const auto [result, q] = tree_.query<ChildTreeFinder>(index);
    if (!result || !result->found) {
        return nullptr;
    }
    return &tree_.get_elem(result->cursor.leaf);
}

std::size_t TreeChildIndex::index_of_position(const NodePosition& position) const {
    if (tree_.is_empty()) {
        return 0;
    }
    const auto [result, q] = tree_.query<ChildTreeKeyQuery>(position);
    if (!result) {
        return 0;
    }
    return index_of_leaf(result->cursor.leaf) + static_cast<std::size_t>(result->cursor.offset);
}

void TreeChildIndex::check() const {
    tree_.check();
    if (leaf_of_child_.size() != size()) {
        panic("assertion failed: the leaf map and the children differ in number");
    }
    for (const auto& [id, leaf] : leaf_of_child_) {
        if (!tree_.contains_leaf(leaf) || tree_.get_elem(leaf).target != id) {
            panic("assertion failed: a leaf map entry does not point at its child");
        }
    }
}

} // namespace kivo
