#pragma once
// The tree variant of the diff that the diff calculation hands to a tree
// state: node changes in the order they are to be applied, each with the
// operation that, at the version being reached, last placed the node.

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
};

class TreeDelta final : public InternalDiff {
public:
    std::vector<TreeDeltaItem> diff;

    TreeDelta() = default;
    explicit TreeDelta(std::vector<TreeDeltaItem> items) : diff(std::move(items)) {}
    [[nodiscard]] bool is_empty() const override { return diff.empty(); }
};

} // namespace kivo
