#pragma once
// The tree variant of the diff that the diff calculation hands to a tree
// state: node changes in the order they are to be applied, each with the
// operation that, at the version being reached, last placed the node.
//
// The action of an item says what the move means for visibility: a node
// that was hidden (under a deleted parent, or not existing) and becomes
// visible is a Create, one that stays hidden a MoveInDelete; a visible node
// that goes under a deleted parent is a Delete, otherwise a Move. A node
// whose new parent is Unexist has its creation undone (UnCreate).

#include "kivo-common/id.h"
#include "kivo-fractional-index/fractional_index.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/state/tree_parent_id.h"

#include <optional>
#include <variant>
#include <vector>

namespace kivo {

struct TreeDeltaAction {
    struct Create {
        TreeParentId parent;
        FractionalIndex position;
    };
    struct UnCreate {};
    struct Move {
        TreeParentId parent;
        FractionalIndex position;
    };
    struct Delete {
        TreeParentId parent;
        std::optional<FractionalIndex> position;
    };
    struct MoveInDelete {
        TreeParentId parent;
        std::optional<FractionalIndex> position;
    };
    std::variant<Create, UnCreate, Move, Delete, MoveInDelete> v;
};

struct TreeDeltaItem {
    TreeID target;
    TreeDeltaAction action;
    IdFull last_effective_move_op_id;

    // Classifies the move of `target` from `old_parent` to `parent` by the
    // rule above. A visible destination (Create, Move) needs `position`;
    // its absence is a broken invariant of the caller.
    [[nodiscard]] static TreeDeltaItem new_(TreeID target, TreeParentId parent, TreeParentId old_parent,
                                            IdFull op_id, bool is_new_parent_deleted,
                                            bool is_old_parent_deleted,
                                            std::optional<FractionalIndex> position);
};

class TreeDelta final : public InternalDiff {
public:
    std::vector<TreeDeltaItem> diff;

    TreeDelta() = default;
    explicit TreeDelta(std::vector<TreeDeltaItem> items) : diff(std::move(items)) {}
    [[nodiscard]] bool is_empty() const override { return diff.empty(); }
    // Appends `other`'s items in order (composing two tree deltas).
    TreeDelta& extend(TreeDelta other);
};

} // namespace kivo
