#pragma once
// The ordered children of one parent of a tree container.
//
// Pairs (NodePosition, TreeID) in ascending NodePosition order. A list starts
// as a sorted vector searched by bisection; when a child is added to a list
// that already holds kMaxVectorLen pairs it turns, for good, into a
// TreeChildIndex (a counted B-tree with a map from child id to leaf), so
// that removal and index lookups need no search. Both forms answer the same
// operations with the same results.
//
// Equal NodePositions never meet in one list: inserting one is an internal
// error, as is an append that does not go after the last pair.

#include "kivo-internal/state/tree_child_index.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

class NodeChildren {
public:
    static constexpr std::size_t kMaxVectorLen = 16;

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] bool is_tree_form() const { return tree_.has_value(); }

    // Inserts in order.
    void insert_child(NodePosition pos, TreeID id);
    // Appends after the last pair (snapshot decoding reads children in order).
    void push_child_in_order(NodePosition pos, TreeID id);
    // Removes every pair of `id`; nothing when absent.
    void delete_child(TreeID id);

    [[nodiscard]] std::optional<std::size_t> get_index_by_child_id(TreeID id) const;
    [[nodiscard]] std::optional<TreeID> get_id_at(std::size_t index) const;
    // The NodePosition of the child at `index`, or null.
    [[nodiscard]] const NodePosition* get_node_position_at(std::size_t index) const;
    // The index of the equal pair, or else where `pos` would be inserted.
    [[nodiscard]] std::size_t get_index_by_position(const NodePosition& pos) const;

    // Calls f(const NodePosition&, TreeID) for every child in order.
    template <typename F>
    void for_each(F&& f) const {
        if (tree_) {
            tree_->for_each([&](const TreeChildIndex::Entry& e) { f(*e.pos, e.target); });
        } else {
            for (const auto& [pos, id] : vec_) {
                f(pos, id);
            }
        }
    }
    [[nodiscard]] std::vector<TreeID> ids() const;

private:
    void convert_to_tree();

    std::vector<std::pair<NodePosition, TreeID>> vec_;
    std::optional<TreeChildIndex> tree_;
};

} // namespace kivo
