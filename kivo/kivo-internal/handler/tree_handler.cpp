#include "kivo-internal/handler/tree_handler.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/state/tree_state.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <tuple>

namespace kivo {

namespace tree_handler_detail {

constexpr PeerID kDetachedTreePeer = std::numeric_limits<PeerID>::max();

KivoError tree_error(KivoTreeError e) {
    return KivoError(std::move(e));
}

// The parent as operations store it: none for the root level, the deleted
// root's id for Deleted. Unexist has no stored form and is refused.
std::expected<std::optional<TreeID>, KivoError> stored_parent(const TreeParentId& p) {
    if (p.is_unexist()) {
        return std::unexpected(tree_error(KivoTreeError::InvalidParent{}));
    }
    return p.tree_id();
}

// The parent as hints and events name it (the same mapping).
std::optional<TreeID> hint_parent(const TreeParentId& p) {
    return p.is_unexist() ? std::nullopt : p.tree_id();
}

std::vector<std::uint8_t> key_bytes(const FractionalIndex& key) {
    const auto bytes = key.as_bytes();
    return {bytes.begin(), bytes.end()};
}

ContainerID meta_id_of(TreeID node) {
    return ContainerID::new_normal(node.id(), ContainerType::Map);
}

TreeDiffItem hint_create(TreeID target, const TreeParentId& parent, std::size_t index,
                         const FractionalIndex& key) {
    TreeDiffItem item;
    item.target = target;
    item.action = TreeDiffItem::Action::Create;
    item.parent = hint_parent(parent);
    item.index = index;
    item.position = key_bytes(key);
    return item;
}

TreeDiffItem hint_move(TreeID target, const TreeParentId& parent, std::size_t index,
                       const FractionalIndex& key, const TreeParentId& old_parent, std::size_t old_index) {
    TreeDiffItem item = hint_create(target, parent, index, key);
    item.action = TreeDiffItem::Action::Move;
    item.old_parent = hint_parent(old_parent);
    item.old_index = old_index;
    return item;
}

// ---- the detached tree (the record's lock held by the caller) ----

std::vector<TreeID>* child_list(DetachedTree& t, const std::optional<TreeID>& parent) {
    auto it = t.child_lists.find(parent);
    return it == t.child_lists.end() ? nullptr : &it->second;
}

std::expected<TreeID, KivoError> detached_create(DetachedTree& t, std::optional<TreeID> parent,
                                                 std::size_t index) {
    std::vector<TreeID>* list = child_list(t, parent);
    const std::size_t len = list ? list->size() : 0;
    // Refused rather than clamped, so the tree stays as it was.
    if (index > len) {
        return std::unexpected(tree_error(KivoTreeError::IndexOutOfBound{len, index}));
    }
    if (list == nullptr) {
        list = &t.child_lists[parent];
    }
    const TreeID id(kDetachedTreePeer, t.next_node_counter++);
    t.meta_maps.emplace(id, MapHandler::new_detached());
    t.parents.emplace(id, parent);
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), id);
    return id;
}

std::expected<void, KivoError> detached_move(DetachedTree& t, TreeID target, std::optional<TreeID> parent,
                                             std::size_t index) {
    const auto at = t.parents.find(target);
    if (at == t.parents.end()) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{target}));
    }
    // The new parent may not be the target or below it.
    std::optional<TreeID> up = parent;
    for (std::size_t steps = 0; up && *up != kDeletedTreeRoot && steps <= t.parents.size(); ++steps) {
        if (*up == target) {
            return std::unexpected(tree_error(KivoTreeError::CyclicMoveError{}));
        }
        const auto p = t.parents.find(*up);
        if (p == t.parents.end()) {
            break;
        }
        up = p->second;
    }
    std::size_t len = 0;
    if (const std::vector<TreeID>* list = child_list(t, parent)) {
        len = static_cast<std::size_t>(
            std::count_if(list->begin(), list->end(), [&](const TreeID& id) { return id != target; }));
    }
    if (index > len) {
        return std::unexpected(tree_error(KivoTreeError::IndexOutOfBound{len, index}));
    }
    if (std::vector<TreeID>* old = child_list(t, at->second)) {
        std::erase(*old, target);
    }
    at->second = parent;
    std::vector<TreeID>& list = t.child_lists[parent];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), target);
    return {};
}

std::expected<void, KivoError> detached_delete(DetachedTree& t, TreeID target) {
    const auto at = t.parents.find(target);
    if (at == t.parents.end()) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{target}));
    }
    if (std::vector<TreeID>* list = child_list(t, at->second)) {
        std::erase(*list, target);
    }
    t.parents.erase(at);
    t.meta_maps.erase(target);
    t.child_lists.erase(std::optional<TreeID>(target));
    return {};
}

std::optional<std::size_t> detached_index(const DetachedTree& t, TreeID target) {
    const auto at = t.parents.find(target);
    if (at == t.parents.end()) {
        return std::nullopt;
    }
    const auto list = t.child_lists.find(at->second);
    if (list == t.child_lists.end()) {
        return std::nullopt;
    }
    const auto it = std::find(list->second.begin(), list->second.end(), target);
    if (it == list->second.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - list->second.begin());
}

// One node to copy: its place among its new siblings, its old id and its
// new parent.
struct CopyEntry {
    std::size_t index = 0;
    TreeID old;
    TreeParentId parent;
};

// The detached value: one map per node reachable from the root, breadth
// first.
KivoValue detached_tree_value(const DetachedTree& t, bool deep) {
    struct Entry {
        std::size_t index;
        TreeID id;
        std::optional<TreeID> parent;
    };
    std::deque<Entry> queue;
    const auto enqueue = [&](const std::optional<TreeID>& parent) {
        const auto it = t.child_lists.find(parent);
        if (it == t.child_lists.end()) {
            return;
        }
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            queue.push_back(Entry{i, it->second[i], parent});
        }
    };
    enqueue(std::nullopt);
    std::vector<KivoValue> out;
    while (!queue.empty()) {
        const Entry e = queue.front();
        queue.pop_front();
        const auto meta = t.meta_maps.find(e.id);
        if (meta == t.meta_maps.end()) {
            panic("a tree node without a metadata map: " + e.id.to_string());
        }
        KivoMapValue::Map node;
        node.emplace("id", KivoValue(e.id.to_string()));
        node.emplace("parent", e.parent ? KivoValue(e.parent->to_string()) : KivoValue());
        node.emplace("meta", deep ? meta->second.get_deep_value() : KivoValue("UnResolved"));
        node.emplace("index", KivoValue(static_cast<std::int64_t>(e.index)));
        out.emplace_back(std::move(node));
        enqueue(e.id);
    }
    return KivoValue(std::move(out));
}

} // namespace tree_handler_detail

using namespace tree_handler_detail;

TreeHandler TreeHandler::new_detached() {
    return TreeHandler(MaybeDetached<DetachedValue>::new_detached());
}

// ---- the common handler interface -----------------------------------------------------

Handler TreeHandler::to_handler() const {
    return Handler(*this);
}

std::optional<TreeHandler> TreeHandler::from_handler(const Handler& h) {
    if (const TreeHandler* t = h.as_tree()) {
        return *t;
    }
    return std::nullopt;
}

std::expected<TreeHandler, KivoError> TreeHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                          const ContainerID& id) const {
    if (id.container_type() != ContainerType::Tree) {
        panic("a tree attached into " + id.to_string());
    }
    AttachScope scope(txn, id);
    TreeHandler made(BasicHandler::new_in(id, parent.doc()));

    // The shape to copy, read once before anything is written: the children
    // in order of each old parent (none: the root level) and each node's
    // metadata map.
    std::unordered_map<std::optional<TreeID>, std::vector<TreeID>> lists;
    std::unordered_map<TreeID, MapHandler> metas;
    const auto& handle = inner_.detached();
    std::optional<AttachHandleGuard> guard;
    if (handle) {
        guard.emplace(handle.get());
        if (!guard->ok()) {
            return std::unexpected(contains_itself_error());
        }
        std::lock_guard lock(handle->mutex);
        lists = handle->value.child_lists;
        metas = handle->value.meta_maps;
    } else {
        // The live nodes, breadth first: each parent's children come in order.
        const BasicHandler& source = *basic();
        const std::vector<TreeNodeInfo> alive = with_state_of<TreeState>(
            source, [](TreeState& s) { return s.get_all_tree_nodes_under(TreeParentId::root()); });
        for (const TreeNodeInfo& node : alive) {
            const std::optional<TreeID> p =
                node.parent.is_root() ? std::nullopt : std::optional(node.parent.node);
            lists[p].push_back(node.id);
            metas.emplace(node.id, MapHandler(BasicHandler::new_in(meta_id_of(node.id), source.doc())));
        }
    }

    std::deque<CopyEntry> queue;
    const auto enqueue = [&](const std::optional<TreeID>& old_parent, const TreeParentId& new_parent) {
        const auto it = lists.find(old_parent);
        if (it == lists.end()) {
            return;
        }
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            queue.push_back(CopyEntry{i, it->second[i], new_parent});
        }
    };
    enqueue(std::nullopt, TreeParentId::root());
    while (!queue.empty()) {
        const CopyEntry entry = queue.front();
        queue.pop_front();
        auto node = made.create_with_txn(txn, entry.parent, entry.index, KeysOffPolicy::Compute);
        if (!node) {
            return std::unexpected(std::move(node.error()));
        }
        const auto meta = metas.find(entry.old);
        if (meta == metas.end()) {
            panic("a tree node without a metadata map: " + entry.old.to_string());
        }
        if (auto m = meta->second.attach(txn, *made.basic(), meta_id_of(*node)); !m) {
            return std::unexpected(std::move(m.error()));
        }
        enqueue(entry.old, TreeParentId::from_node(*node));
    }
    if (handle) {
        std::lock_guard lock(handle->mutex);
        handle->attached = *made.basic();
    }
    return made;
}

std::optional<TreeHandler> TreeHandler::get_attached() const {
    if (auto b = inner_.get_attached()) {
        return TreeHandler(std::move(*b));
    }
    return std::nullopt;
}

KivoValue TreeHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_tree_value(inner_.detached()->value, false);
}

KivoValue TreeHandler::get_deep_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_deep_value();
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_tree_value(inner_.detached()->value, true);
}

std::optional<KivoDoc> TreeHandler::doc() const {
    if (const BasicHandler* b = basic()) {
        return b->doc();
    }
    return std::nullopt;
}

ContainerID TreeHandler::id() const {
    if (const BasicHandler* b = basic()) {
        return b->id();
    }
    return detached_placeholder_id(ContainerType::Tree);
}

ContainerIdx TreeHandler::container_idx() const {
    if (const BasicHandler* b = basic()) {
        return b->container_idx();
    }
    return ContainerIdx::from_raw(kDetachedContainerIdx);
}

bool TreeHandler::is_deleted() const {
    const BasicHandler* b = basic();
    return b != nullptr && b->is_deleted();
}

// ---- inner editing (attached) ------------------------------------------------------------

std::expected<void, KivoError> TreeHandler::record(Transaction& txn, TreeID target,
                                                   std::optional<TreeID> stored_parent,
                                                   std::optional<FractionalIndex> position,
                                                   const TreeDiffItem& hint) const {
    const BasicHandler& b = *basic();
    TreeOp op;
    op.target = target;
    if (position) {
        op.kind = hint.action == TreeDiffItem::Action::Create ? TreeOp::Kind::Create : TreeOp::Kind::Move;
        op.parent = stored_parent;
        op.position = key_bytes(*position);
    } else {
        op.kind = TreeOp::Kind::Delete;
    }
    return txn.apply_local_op(b.inner(), b.container_idx(),
                              RawOpContent(std::make_shared<const TreeOp>(std::move(op))),
                              EventHint(EventHint::Tree{{hint}}));
}

std::expected<TreeID, KivoError> TreeHandler::create_with_txn(Transaction& txn, const TreeParentId& parent,
                                                              std::size_t index, KeysOffPolicy policy) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    auto stored = stored_parent(parent);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    const TreeID target(txn.peer(), txn.next_counter());
    const PositionGenResult answer = with_state_of<TreeState>(*b, [&](TreeState& s) {
        return s.generate_position_at(target, parent, index, static_cast<MissingPositionPolicy>(policy));
    });
    if (answer.kind == PositionGenResult::Kind::NotEnabled) {
        return std::unexpected(tree_error(KivoTreeError::FractionalIndexNotEnabled{}));
    }
    if (answer.kind == PositionGenResult::Kind::Ok) {
        if (auto r =
                record(txn, target, *stored, *answer.key, hint_create(target, parent, index, *answer.key));
            !r) {
            return std::unexpected(std::move(r.error()));
        }
        return target;
    }
    const auto& pairs = answer.rearrange;
    if (auto r = record(txn, target, *stored, pairs[0].second,
                        hint_create(target, parent, index, pairs[0].second));
        !r) {
        return std::unexpected(std::move(r.error()));
    }
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        const auto& [id, key] = pairs[i];
        if (auto r = record(txn, id, *stored, key, hint_move(id, parent, index + i, key, parent, index + i));
            !r) {
            return std::unexpected(std::move(r.error()));
        }
    }
    return target;
}

std::expected<void, KivoError> TreeHandler::move_with_txn(Transaction& txn, TreeID target,
                                                          const TreeParentId& parent, std::size_t index,
                                                          KeysOffPolicy policy) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    auto stored = stored_parent(parent);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    struct Look {
        std::size_t n = 0;
        std::optional<std::size_t> current;
        TreeParentId old_parent;
        bool same = false;
    };
    const Look look = with_state_of<TreeState>(*b, [&](TreeState& s) {
        Look l;
        l.n = s.children_num(parent).value_or(0);
        l.current = s.get_index_by_tree_id(target);
        l.old_parent = s.parent(target).value_or(TreeParentId::unexist());
        l.same = s.is_parent(target, parent) && l.current.has_value();
        return l;
    });
    if (look.same && *look.current == index) {
        return {};
    }
    if (look.same) {
        if (index + 1 > look.n) {
            return std::unexpected(tree_error(KivoTreeError::IndexOutOfBound{look.n - 1, index}));
        }
    } else if (index > look.n) {
        return std::unexpected(tree_error(KivoTreeError::IndexOutOfBound{look.n, index}));
    }
    if (!look.current) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeDeletedOrNotExist{target}));
    }
    const std::size_t old_index = *look.current;
    const PositionGenResult answer = with_state_of<TreeState>(*b, [&](TreeState& s) {
        const auto p = static_cast<MissingPositionPolicy>(policy);
        return look.same ? s.generate_position_among_others(target, parent, index, p)
                         : s.generate_position_at(target, parent, index, p);
    });
    if (answer.kind == PositionGenResult::Kind::NotEnabled) {
        return std::unexpected(tree_error(KivoTreeError::FractionalIndexNotEnabled{}));
    }
    if (answer.kind == PositionGenResult::Kind::Ok) {
        return record(txn, target, *stored, *answer.key,
                      hint_move(target, parent, index, *answer.key, look.old_parent, old_index));
    }
    for (std::size_t i = 0; i < answer.rearrange.size(); ++i) {
        const auto& [id, key] = answer.rearrange[i];
        const auto [from_parent, from_index] = with_state_of<TreeState>(*b, [&](TreeState& s) {
            return std::pair(s.parent(id).value_or(TreeParentId::root()),
                             s.get_index_by_tree_id(id).value_or(0));
        });
        if (auto r =
                record(txn, id, *stored, key, hint_move(id, parent, index + i, key, from_parent, from_index));
            !r) {
            return r;
        }
    }
    return {};
}

std::expected<void, KivoError> TreeHandler::delete_with_txn(Transaction& txn, TreeID target) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    const auto [old_parent, old_index] = with_state_of<TreeState>(
        *b, [&](TreeState& s) { return std::pair(s.parent(target), s.get_index_by_tree_id(target)); });
    if (!old_index || !old_parent) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeDeletedOrNotExist{target}));
    }
    TreeDiffItem hint;
    hint.target = target;
    hint.action = TreeDiffItem::Action::Delete;
    hint.old_parent = hint_parent(*old_parent);
    hint.old_index = *old_index;
    return record(txn, target, std::nullopt, std::nullopt, hint);
}

// ---- public editing ------------------------------------------------------------------------

std::expected<TreeID, KivoError> TreeHandler::create(const TreeParentId& parent) const {
    if (!parent.is_node() && !parent.is_root()) {
        return std::unexpected(tree_error(KivoTreeError::InvalidParent{}));
    }
    const std::size_t index = children_num(parent).value_or(0);
    if (const BasicHandler* b = basic()) {
        return b->with_txn(
            [&](Transaction& txn) { return create_with_txn(txn, parent, index, KeysOffPolicy::DefaultKey); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_create(inner_.detached()->value, parent.tree_id(), index);
}

std::expected<TreeID, KivoError> TreeHandler::create_at(const TreeParentId& parent, std::size_t index) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn(
            [&](Transaction& txn) { return create_with_txn(txn, parent, index, KeysOffPolicy::Refuse); });
    }
    auto stored = stored_parent(parent);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_create(inner_.detached()->value, *stored, index);
}

std::expected<void, KivoError> TreeHandler::mov(TreeID target, const TreeParentId& parent) const {
    const std::size_t n = children_num(parent).value_or(0);
    const std::size_t index = is_parent(target, parent) && n > 0 ? n - 1 : n;
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) {
            return move_with_txn(txn, target, parent, index, KeysOffPolicy::DefaultKey);
        });
    }
    auto stored = stored_parent(parent);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_move(inner_.detached()->value, target, *stored, index);
}

std::expected<void, KivoError> TreeHandler::move_to(TreeID target, const TreeParentId& parent,
                                                    std::size_t index) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) {
            return move_with_txn(txn, target, parent, index, KeysOffPolicy::Refuse);
        });
    }
    auto stored = stored_parent(parent);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_move(inner_.detached()->value, target, *stored, index);
}

std::expected<void, KivoError> TreeHandler::mov_before(TreeID target, TreeID before) const {
    const std::optional<TreeParentId> p = get_node_parent(before);
    if (!p) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{before}));
    }
    // A reference node without a place (a deleted one) gives none to move to.
    std::optional<std::size_t> i = get_index_by_tree_id(before);
    if (!i) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeDeletedOrNotExist{before}));
    }
    if (is_parent(target, *p) && *i > 0) {
        if (const auto t = get_index_by_tree_id(target); t && *t < *i) {
            --*i;
        }
    }
    return move_to(target, *p, *i);
}

std::expected<void, KivoError> TreeHandler::mov_after(TreeID target, TreeID after) const {
    const std::optional<TreeParentId> p = get_node_parent(after);
    if (!p) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{after}));
    }
    const std::optional<std::size_t> i = get_index_by_tree_id(after);
    if (!i) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeDeletedOrNotExist{after}));
    }
    std::size_t j = *i + 1;
    if (is_parent(target, *p)) {
        if (const auto t = get_index_by_tree_id(target); t && *t <= *i) {
            j = *i;
        }
    }
    return move_to(target, *p, j);
}

std::expected<void, KivoError> TreeHandler::delete_node(TreeID target) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return delete_with_txn(txn, target); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_delete(inner_.detached()->value, target);
}

std::expected<void, KivoError> TreeHandler::clear() const {
    if (basic() != nullptr) {
        for (const TreeNodeInfo& node : get_nodes_under(TreeParentId::root())) {
            if (auto r = delete_node(node.id); !r) {
                return r;
            }
        }
        return {};
    }
    std::lock_guard lock(inner_.detached()->mutex);
    DetachedTree& t = inner_.detached()->value;
    t.meta_maps.clear();
    t.child_lists.clear();
    t.parents.clear();
    return {};
}

// ---- re-applying a tree diff -----------------------------------------------------------------

std::expected<IdLp, KivoError> TreeHandler::next_op_idlp() const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("next_op_idlp"));
    }
    return b->with_txn([](Transaction& txn) -> std::expected<IdLp, KivoError> {
        return IdLp(txn.peer(), txn.next_lamport());
    });
}

namespace tree_handler_detail {

// A diff places nodes under Root or a known node: Deleted and Unexist are
// refused, so is a node the tree does not know. False: the parent node is
// deleted, and nothing is placed under it.
std::expected<bool, KivoError> diff_parent_usable(const TreeHandler& tree, const TreeParentId& parent) {
    if (parent.is_root()) {
        return true;
    }
    if (!parent.is_node()) {
        return std::unexpected(tree_error(KivoTreeError::InvalidParent{}));
    }
    auto deleted = tree.is_node_deleted(parent.node);
    if (!deleted) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeParentNotFound{parent.node}));
    }
    return !*deleted;
}

} // namespace tree_handler_detail

std::expected<bool, KivoError>
TreeHandler::move_for_diff(const TreeParentId& parent, const FractionalIndex& position, TreeID target) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("move_for_diff"));
    }
    const bool in_place = with_state_of<TreeState>(*b, [&](TreeState& s) {
        const TreeNodeEntry* e = s.entry(target);
        return e != nullptr && e->parent == parent && e->position && *e->position == position;
    });
    if (in_place) {
        return false;
    }
    auto usable = diff_parent_usable(*this, parent);
    if (!usable || !*usable) {
        return usable;
    }
    return b->with_txn([&](Transaction& txn) -> std::expected<bool, KivoError> {
        const IdLp next(txn.peer(), txn.next_lamport());
        const auto [index, old_parent, old_index] = with_state_of<TreeState>(*b, [&](TreeState& s) {
            return std::tuple(s.get_index_by_position(parent, NodePosition{position, next}).value_or(0),
                              s.parent(target).value_or(TreeParentId::unexist()),
                              s.get_index_by_tree_id(target).value_or(0));
        });
        if (auto r = record(txn, target, parent.tree_id(), position,
                            hint_move(target, parent, index, position, old_parent, old_index));
            !r) {
            return std::unexpected(std::move(r.error()));
        }
        return true;
    });
}

std::expected<bool, KivoError> TreeHandler::create_for_diff(const TreeParentId& parent,
                                                            const FractionalIndex& position,
                                                            TreeID target) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("create_for_diff"));
    }
    enum class Path : std::uint8_t { Nothing, Move, Create };
    const Path path = with_state_of<TreeState>(*b, [&](TreeState& s) {
        const std::optional<TreeParentId> c = s.parent(target);
        if (!c || c->is_deleted()) {
            return Path::Create;
        }
        if (*c == parent) {
            return Path::Nothing;
        }
        if (c->is_root()) {
            return Path::Move;
        }
        const std::optional<bool> gone = s.is_node_deleted(c->node);
        return gone && !*gone ? Path::Move : Path::Create;
    });
    if (path == Path::Nothing) {
        return false;
    }
    if (path == Path::Move) {
        return move_for_diff(parent, position, target);
    }
    auto usable = diff_parent_usable(*this, parent);
    if (!usable || !*usable) {
        return usable;
    }
    auto created = b->with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
        const IdLp next(txn.peer(), txn.next_lamport());
        const std::size_t index = with_state_of<TreeState>(*b, [&](TreeState& s) {
            return s.get_index_by_position(parent, NodePosition{position, next}).value_or(0);
        });
        return record(txn, target, parent.tree_id(), position, hint_create(target, parent, index, position));
    });
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    // The state kept the node's children under it: they come back too.
    const auto kids = with_state_of<TreeState>(*b, [&](TreeState& s) {
        std::vector<std::pair<TreeID, FractionalIndex>> out;
        for (const TreeID& child :
             s.get_children(TreeParentId::from_node(target)).value_or(std::vector<TreeID>{})) {
            out.emplace_back(child, s.get_position(child).value_or(FractionalIndex::default_key()));
        }
        return out;
    });
    for (const auto& [child, key] : kids) {
        if (auto r = create_for_diff(TreeParentId::from_node(target), key, child); !r) {
            return r;
        }
    }
    return true;
}

namespace tree_handler_detail {

// A node stands in the remap table under the id of its metadata map.
ContainerID node_meta_id(TreeID node) {
    return ContainerID::new_normal(node.id(), ContainerType::Map);
}

TreeID remapped_node(const ContainerRemap& remap, TreeID node) {
    const ContainerID id = resolve_remap(remap, node_meta_id(node));
    const auto* normal = id.as_normal();
    if (normal == nullptr) {
        panic("a tree node was remapped to a root container");
    }
    return TreeID{normal->peer, normal->counter};
}

} // namespace tree_handler_detail

std::expected<void, KivoError> TreeHandler::apply_diff(const TreeDiff& diff, ContainerRemap& remap) const {
    using tree_handler_detail::node_meta_id;
    using tree_handler_detail::remapped_node;
    for (const TreeDiffItem& item : diff.items) {
        const TreeID target = remapped_node(remap, item.target);
        if (item.action == TreeDiffItem::Action::Delete) {
            // Deleting what is already gone changes nothing.
            if (const auto gone = is_node_deleted(target); gone && !*gone) {
                if (auto d = delete_node(target); !d) {
                    return d;
                }
            }
            continue;
        }
        TreeParentId parent = TreeParentId::from_op_parent(item.parent);
        if (parent.is_node()) {
            parent = TreeParentId::from_node(remapped_node(remap, parent.node));
        }
        const FractionalIndex position = FractionalIndex::from_bytes(item.position);
        const auto gone = is_node_deleted(target);
        if (gone && !*gone) {
            if (auto r = move_for_diff(parent, position, target); !r) {
                return std::unexpected(std::move(r.error()));
            }
            continue;
        }
        // A node that is unknown or deleted comes back under a fresh id, and
        // later diffs of its metadata map follow it there.
        auto fresh = next_tree_id();
        if (!fresh) {
            return std::unexpected(std::move(fresh.error()));
        }
        auto created = create_for_diff(parent, position, *fresh);
        if (!created) {
            return std::unexpected(std::move(created.error()));
        }
        if (*created) {
            remap.insert_or_assign(node_meta_id(target), node_meta_id(*fresh));
        }
    }
    return {};
}

// ---- queries ---------------------------------------------------------------------------------

std::optional<std::vector<TreeID>> TreeHandler::children(const TreeParentId& parent) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.get_children(parent); });
    }
    if (parent.is_unexist()) {
        return std::nullopt;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto it = inner_.detached()->value.child_lists.find(parent.tree_id());
    if (it == inner_.detached()->value.child_lists.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::size_t> TreeHandler::children_num(const TreeParentId& parent) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.children_num(parent); });
    }
    const auto list = children(parent);
    return list ? std::optional<std::size_t>(list->size()) : std::nullopt;
}

std::optional<TreeID> TreeHandler::get_child_at(const TreeParentId& parent, std::size_t index) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.get_id_by_index(parent, index); });
    }
    const auto list = children(parent);
    if (!list || index >= list->size()) {
        return std::nullopt;
    }
    return (*list)[index];
}

std::vector<TreeID> TreeHandler::roots() const {
    return children(TreeParentId::root()).value_or(std::vector<TreeID>{});
}

std::vector<TreeID> TreeHandler::nodes() const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [](TreeState& s) { return s.nodes(); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    std::vector<TreeID> out;
    out.reserve(inner_.detached()->value.meta_maps.size());
    for (const auto& [id, meta] : inner_.detached()->value.meta_maps) {
        out.push_back(id);
    }
    return out;
}

bool TreeHandler::contains(TreeID target) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.entry(target) != nullptr; });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return inner_.detached()->value.meta_maps.contains(target);
}

std::expected<bool, KivoError> TreeHandler::is_node_deleted(TreeID target) const {
    if (const BasicHandler* b = basic()) {
        const std::optional<bool> d =
            with_state_of<TreeState>(*b, [&](TreeState& s) { return s.is_node_deleted(target); });
        if (!d) {
            return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{target}));
        }
        return *d;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const DetachedTree& t = inner_.detached()->value;
    if (!t.meta_maps.contains(target)) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{target}));
    }
    std::optional<TreeID> up = target;
    for (std::size_t steps = 0; up && steps <= t.parents.size(); ++steps) {
        if (*up == kDeletedTreeRoot) {
            return true;
        }
        const auto p = t.parents.find(*up);
        if (p == t.parents.end()) {
            return false;
        }
        up = p->second;
    }
    return false;
}

bool TreeHandler::is_parent(TreeID target, const TreeParentId& parent) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.is_parent(target, parent); });
    }
    if (parent.is_unexist()) {
        return false;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto it = inner_.detached()->value.parents.find(target);
    return it != inner_.detached()->value.parents.end() && it->second == parent.tree_id();
}

std::optional<TreeParentId> TreeHandler::get_node_parent(TreeID target) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.parent(target); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto it = inner_.detached()->value.parents.find(target);
    if (it == inner_.detached()->value.parents.end()) {
        return std::nullopt;
    }
    return TreeParentId::from_op_parent(it->second);
}

std::optional<std::size_t> TreeHandler::get_index_by_tree_id(TreeID target) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.get_index_by_tree_id(target); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return detached_index(inner_.detached()->value, target);
}

std::optional<FractionalIndex> TreeHandler::get_position_by_tree_id(TreeID target) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::nullopt;
    }
    return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.get_position(target); });
}

std::optional<ID> TreeHandler::get_last_move_id(TreeID target) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::nullopt;
    }
    return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.get_last_move_id(target); });
}

std::expected<MapHandler, KivoError> TreeHandler::get_meta(TreeID target) const {
    if (const BasicHandler* b = basic()) {
        if (!contains(target)) {
            return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{target}));
        }
        return MapHandler(BasicHandler::new_in(meta_id_of(target), b->doc()));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto it = inner_.detached()->value.meta_maps.find(target);
    if (it == inner_.detached()->value.meta_maps.end()) {
        return std::unexpected(tree_error(KivoTreeError::TreeNodeNotExist{target}));
    }
    return it->second;
}

bool TreeHandler::is_empty() const {
    if (basic() != nullptr) {
        return children_num(TreeParentId::root()).value_or(0) == 0;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return inner_.detached()->value.meta_maps.empty();
}

std::vector<TreeNodeInfo> TreeHandler::get_nodes_under(const TreeParentId& parent) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return {};
    }
    return with_state_of<TreeState>(*b, [&](TreeState& s) { return s.get_all_tree_nodes_under(parent); });
}

std::vector<TreeNodeWithChildren>
TreeHandler::get_all_hierarchy_nodes_under(const TreeParentId& parent) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return {};
    }
    return with_state_of<TreeState>(*b,
                                    [&](TreeState& s) { return s.get_all_hierarchy_nodes_under(parent); });
}

std::expected<TreeID, KivoError> TreeHandler::next_tree_id() const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([](Transaction& txn) -> std::expected<TreeID, KivoError> {
            return TreeID(txn.peer(), txn.next_counter());
        });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return TreeID(kDetachedTreePeer, inner_.detached()->value.next_node_counter);
}

// ---- the position-key switch ---------------------------------------------------------------------

void TreeHandler::enable_fractional_index(std::uint8_t jitter) const {
    if (const BasicHandler* b = basic()) {
        with_state_of<TreeState>(*b, [&](TreeState& s) { s.enable_generate_fractional_index(jitter); });
    }
}

void TreeHandler::disable_fractional_index() const {
    if (const BasicHandler* b = basic()) {
        with_state_of<TreeState>(*b, [](TreeState& s) { s.disable_generate_fractional_index(); });
    }
}

bool TreeHandler::is_fractional_index_enabled() const {
    const BasicHandler* b = basic();
    return b != nullptr &&
           with_state_of<TreeState>(*b, [](TreeState& s) { return s.is_generation_enabled(); });
}

} // namespace kivo
