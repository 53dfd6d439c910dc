#include "kivo-internal/state/tree_node_children.h"

#include <algorithm>
#include <memory>

namespace kivo {

std::size_t NodeChildren::size() const {
    return tree_ ? static_cast<std::size_t>(tree_->tree.root_cache().len) : vec_.size();
}

void NodeChildren::convert_to_tree() {
    TreeForm form;
    for (auto& [pos, id] : vec_) {
        const btree::Cursor c =
            form.tree.push(ChildTreeElem{std::make_shared<const NodePosition>(std::move(pos)), id});
        form.id_to_leaf[id] = c.leaf;
    }
    vec_.clear();
    vec_.shrink_to_fit();
    tree_.emplace(std::move(form));
}

void NodeChildren::tree_insert(NodePosition pos, TreeID id) {
    ChildTreeElem elem{std::make_shared<const NodePosition>(std::move(pos)), id};
    btree::LeafIndex leaf;
    if (tree_->tree.is_empty()) {
        leaf = tree_->tree.push(std::move(elem)).leaf;
    } else {
        const auto [result, q] = tree_->tree.query<ChildTreeKeyQuery>(*elem.pos);
        if (!result) {
            panic_unreachable();
        }
        if (result->found && result->cursor.offset == 0) {
            panic("assertion failed: a child with an equal NodePosition exists");
        }
        leaf = tree_->tree.insert_by_cursor(result->cursor, std::move(elem)).first.leaf;
    }
    tree_->id_to_leaf[id] = leaf;
}

void NodeChildren::insert_child(NodePosition pos, TreeID id) {
    if (!tree_ && vec_.size() >= kMaxVectorLen) {
        convert_to_tree();
    }
    if (tree_) {
        tree_insert(std::move(pos), id);
        return;
    }
    const auto it = std::upper_bound(vec_.begin(), vec_.end(), pos,
                                     [](const NodePosition& p, const auto& pair) { return p < pair.first; });
    if (it != vec_.begin() && std::prev(it)->first == pos) {
        panic("assertion failed: a child with an equal NodePosition exists");
    }
    vec_.insert(it, {std::move(pos), id});
}

void NodeChildren::push_child_in_order(NodePosition pos, TreeID id) {
    if (!tree_ && vec_.size() >= kMaxVectorLen) {
        convert_to_tree();
    }
    if (tree_) {
        if (const auto last = tree_->tree.last_leaf()) {
            if (!(*tree_->tree.get_elem(*last).pos < pos)) {
                panic("assertion failed: children appended out of order");
            }
        }
        const btree::Cursor c =
            tree_->tree.push(ChildTreeElem{std::make_shared<const NodePosition>(std::move(pos)), id});
        tree_->id_to_leaf[id] = c.leaf;
        return;
    }
    if (!vec_.empty() && !(vec_.back().first < pos)) {
        panic("assertion failed: children appended out of order");
    }
    vec_.emplace_back(std::move(pos), id);
}

void NodeChildren::delete_child(TreeID id) {
    if (tree_) {
        const auto it = tree_->id_to_leaf.find(id);
        if (it == tree_->id_to_leaf.end()) {
            return;
        }
        const btree::LeafIndex leaf = it->second;
        tree_->id_to_leaf.erase(it);
        (void)tree_->tree.remove_leaf(leaf);
        return;
    }
    std::erase_if(vec_, [&](const auto& pair) { return pair.second == id; });
}

std::size_t NodeChildren::tree_index_of_leaf(btree::LeafIndex leaf) const {
    std::size_t n = 0;
    tree_->tree.sum_caches_before_leaf(
        btree::Cursor{leaf, 0}, [&](const ChildTreeCache& c) { n += static_cast<std::size_t>(c.len); },
        [](const ChildTreeElem&, std::uint64_t) {});
    return n;
}

std::optional<std::size_t> NodeChildren::get_index_by_child_id(TreeID id) const {
    if (tree_) {
        const auto it = tree_->id_to_leaf.find(id);
        if (it == tree_->id_to_leaf.end()) {
            return std::nullopt;
        }
        return tree_index_of_leaf(it->second);
    }
    for (std::size_t i = 0; i < vec_.size(); ++i) {
        if (vec_[i].second == id) {
            return i;
        }
    }
    return std::nullopt;
}

const NodePosition* NodeChildren::get_node_position_at(std::size_t index) const {
    if (index >= size()) {
        return nullptr;
    }
    if (tree_) {
        const auto [result, q] = tree_->tree.query<ChildTreeFinder>(index);
        if (!result || !result->found) {
            return nullptr;
        }
        return tree_->tree.get_elem(result->cursor.leaf).pos.get();
    }
    return &vec_[index].first;
}

std::optional<TreeID> NodeChildren::get_id_at(std::size_t index) const {
    if (index >= size()) {
        return std::nullopt;
    }
    if (tree_) {
        const auto [result, q] = tree_->tree.query<ChildTreeFinder>(index);
        if (!result || !result->found) {
            return std::nullopt;
        }
        return tree_->tree.get_elem(result->cursor.leaf).target;
    }
    return vec_[index].second;
}

std::size_t NodeChildren::get_index_by_position(const NodePosition& pos) const {
    if (tree_) {
        if (tree_->tree.is_empty()) {
            return 0;
        }
        const auto [result, q] = tree_->tree.query<ChildTreeKeyQuery>(pos);
        if (!result) {
            return 0;
        }
        return tree_index_of_leaf(result->cursor.leaf) + static_cast<std::size_t>(result->cursor.offset);
    }
    const auto it = std::lower_bound(vec_.begin(), vec_.end(), pos,
                                     [](const auto& pair, const NodePosition& p) { return pair.first < p; });
    return static_cast<std::size_t>(it - vec_.begin());
}

std::vector<TreeID> NodeChildren::ids() const {
    std::vector<TreeID> out;
    out.reserve(size());
    for_each([&](const NodePosition&, TreeID id) { out.push_back(id); });
    return out;
}

} // namespace kivo
