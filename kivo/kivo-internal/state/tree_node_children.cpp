#include "kivo-internal/state/tree_node_children.h"

#include <algorithm>

namespace kivo {

std::size_t NodeChildren::size() const {
    return tree_ ? tree_->size() : vec_.size();
}

void NodeChildren::convert_to_tree() {
    TreeChildIndex index = TreeChildIndex::new_();
    for (auto& [pos, id] : vec_) {
        index.push_last(std::move(pos), id);
    }
    vec_.clear();
    vec_.shrink_to_fit();
    tree_.emplace(std::move(index));
}

void NodeChildren::insert_child(NodePosition pos, TreeID id) {
    if (!tree_ && vec_.size() >= kMaxVectorLen) {
        convert_to_tree();
    }
    if (tree_) {
        tree_->insert_sorted(std::move(pos), id);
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
        tree_->push_last(std::move(pos), id);
        return;
    }
    if (!vec_.empty() && !(vec_.back().first < pos)) {
        panic("assertion failed: children appended out of order");
    }
    vec_.emplace_back(std::move(pos), id);
}

void NodeChildren::delete_child(TreeID id) {
    if (tree_) {
        tree_->remove_child(id);
        return;
    }
    std::erase_if(vec_, [&](const auto& pair) { return pair.second == id; });
}

std::optional<std::size_t> NodeChildren::get_index_by_child_id(TreeID id) const {
    if (tree_) {
        return tree_->index_of_child(id);
    }
    for (std::size_t i = 0; i < vec_.size(); ++i) {
        if (vec_[i].second == id) {
            return i;
        }
    }
    return std::nullopt;
}

const NodePosition* NodeChildren::get_node_position_at(std::size_t index) const {
    if (tree_) {
        const TreeChildIndex::Entry* e = tree_->entry_at(index);
        return e ? e->pos.get() : nullptr;
    }
    return index < vec_.size() ? &vec_[index].first : nullptr;
}

std::optional<TreeID> NodeChildren::get_id_at(std::size_t index) const {
    if (tree_) {
        const TreeChildIndex::Entry* e = tree_->entry_at(index);
        return e ? std::optional<TreeID>(e->target) : std::nullopt;
    }
    return index < vec_.size() ? std::optional<TreeID>(vec_[index].second) : std::nullopt;
}

std::size_t NodeChildren::get_index_by_position(const NodePosition& pos) const {
    if (tree_) {
        return tree_->index_of_position(pos);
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
