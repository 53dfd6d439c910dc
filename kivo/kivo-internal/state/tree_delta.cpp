#include "kivo-internal/state/tree_delta.h"

#include "kivo-common/internal_error.h"

#include <iterator>
#include <utility>

namespace kivo {

TreeDeltaItem TreeDeltaItem::new_(TreeID target, TreeParentId parent, TreeParentId old_parent, IdFull op_id,
                                  bool is_new_parent_deleted, bool is_old_parent_deleted,
                                  std::optional<FractionalIndex> position) {
    const auto visible_position = [&]() -> FractionalIndex {
        if (!position) {
            panic_missing("position of a node that becomes visible");
        }
        return std::move(*position);
    };
    TreeDeltaAction action;
    if (parent.is_unexist()) {
        action.v = TreeDeltaAction::UnCreate{};
    } else if (is_old_parent_deleted || old_parent.is_unexist()) {
        if (is_new_parent_deleted) {
            action.v = TreeDeltaAction::MoveInDelete{parent, std::move(position)};
        } else {
            action.v = TreeDeltaAction::Create{parent, visible_position()};
        }
    } else if (is_new_parent_deleted) {
        action.v = TreeDeltaAction::Delete{parent, std::move(position)};
    } else {
        action.v = TreeDeltaAction::Move{parent, visible_position()};
    }
    return TreeDeltaItem{target, std::move(action), op_id};
}

TreeDelta& TreeDelta::extend(TreeDelta other) {
    diff.insert(diff.end(), std::make_move_iterator(other.diff.begin()),
                std::make_move_iterator(other.diff.end()));
    return *this;
}

} // namespace kivo
