#include "kivo-internal/state/tree_state.h"

#include <algorithm>
#include <deque>

namespace kivo {

namespace {

// Parents as events name them: only alive parents appear there.
std::optional<TreeID> event_parent(const TreeParentId& p) {
    if (p.is_root()) {
        return std::nullopt;
    }
    return p.tree_id();
}

std::vector<std::uint8_t> key_bytes(const FractionalIndex& key) {
    const auto bytes = key.as_bytes();
    return {bytes.begin(), bytes.end()};
}

// A body strictly between two ordered keys that the fractional index's byte
// scan finds none between: keys of one length that differ only in their last
// byte (two peers jittering between the same neighbours) or whose last
// compared byte differs (keys from other peers or from text). None only when
// upper is lower followed by 0x00 bytes alone, where no terminated key fits.
std::optional<Bytes> tree_body_between_ordered(std::span<const std::uint8_t> lower,
                                               std::span<const std::uint8_t> upper) {
    const bool lower_is_prefix =
        lower.size() <= upper.size() && std::equal(lower.begin(), lower.end(), upper.begin());
    if (!lower_is_prefix) {
        // They differ at a byte where lower is smaller: lower, terminated, fits.
        return Bytes(lower.begin(), lower.end());
    }
    // upper = lower + rest: a terminated key below rest, after lower.
    auto tail = fractional_index::new_before(upper.subspan(lower.size()));
    if (!tail) {
        return std::nullopt;
    }
    Bytes out(lower.begin(), lower.end());
    out.insert(out.end(), tail->begin(), tail->end());
    return out;
}

} // namespace

std::optional<FractionalIndex>
TreeState::position_between(const FractionalIndex* lower, const FractionalIndex* upper, std::uint8_t jitter) {
    auto key = jitter > 0 ? FractionalIndex::new_jittered(lower, upper, generation_->rng, jitter)
                          : FractionalIndex::new_key(lower, upper);
    if (key || lower == nullptr || upper == nullptr || !(*lower < *upper)) {
        return key;
    }
    auto body = tree_body_between_ordered(lower->as_bytes(), upper->as_bytes());
    if (!body) {
        return std::nullopt;
    }
    return jitter > 0 ? FractionalIndex::from_body_jittered(std::move(*body), generation_->rng, jitter)
                      : FractionalIndex::from_body(std::move(*body));
}

// The fractional index's even spread, with every key made by position_between:
// the middle key first, then the lower half, then the upper half.
bool TreeState::spread_positions(const FractionalIndex* lower, const FractionalIndex* upper, std::size_t n,
                                 std::uint8_t jitter, std::vector<FractionalIndex>& out) {
    if (n == 0) {
        return true;
    }
    std::optional<FractionalIndex> mid = position_between(lower, upper, jitter);
    if (!mid) {
        return false;
    }
    const FractionalIndex middle = std::move(*mid);
    const std::size_t half = n / 2;
    if (n > 1 && !spread_positions(lower, &middle, half, jitter, out)) {
        return false;
    }
    out.push_back(middle);
    return n == 1 || spread_positions(&middle, upper, n - half - 1, jitter, out);
}

TreeState::TreeState(ContainerIdx idx_, PeerID peer_)
    : idx(idx_), peer(peer_), generation_(Generation{0, Generator::seed_from_u64(0)}) {}

// ---- change ----------------------------------------------------------------

std::expected<void, KivoError> TreeState::mov(TreeID target, TreeParentId parent, IdFull id,
                                              std::optional<FractionalIndex> position, bool with_check) {
    if (with_check) {
        if (parent.is_node() && !nodes_.contains(parent.node)) {
            return std::unexpected(
                KivoError(KivoTreeError(KivoTreeError::TreeNodeParentNotFound{parent.node})));
        }
        if (is_ancestor_of(target, parent)) {
            return std::unexpected(KivoError(KivoTreeError(KivoTreeError::CyclicMoveError{})));
        }
    }
    if (parent.is_unexist()) {
        panic("a tree node cannot be placed under Unexist");
    }
    if (const auto it = nodes_.find(target); it != nodes_.end()) {
        if (const auto c = children_.find(it->second.parent); c != children_.end()) {
            c->second.delete_child(target);
        }
    }
    NodePosition pos{position.value_or(FractionalIndex::default_key()), id.idlp()};
    children_of_mut(parent).insert_child(std::move(pos), target);
    nodes_.insert_or_assign(target, TreeNodeEntry{parent, std::move(position), id});
    return {};
}

void TreeState::remove_node(TreeID target) {
    const auto it = nodes_.find(target);
    if (it == nodes_.end()) {
        return;
    }
    if (const auto c = children_.find(it->second.parent); c != children_.end()) {
        c->second.delete_child(target);
    }
    nodes_.erase(it);
}

NodeChildren& TreeState::children_of_mut(const TreeParentId& parent) {
    TreeParentId key = parent;
    if (!key.is_node()) {
        key.node = TreeID{};
    }
    return children_[key];
}

const NodeChildren* TreeState::children_of(const TreeParentId& parent) const {
    const auto it = children_.find(parent);
    return it == children_.end() ? nullptr : &it->second;
}

// ---- lookups ---------------------------------------------------------------

const TreeNodeEntry* TreeState::entry(TreeID target) const {
    const auto it = nodes_.find(target);
    return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<TreeParentId> TreeState::parent(TreeID target) const {
    const TreeNodeEntry* e = entry(target);
    return e ? std::optional<TreeParentId>(e->parent) : std::nullopt;
}

bool TreeState::is_parent(TreeID target, const TreeParentId& p) const {
    const TreeNodeEntry* e = entry(target);
    return e != nullptr && e->parent == p;
}

std::vector<TreeID> TreeState::nodes() const {
    std::vector<TreeID> out;
    out.reserve(nodes_.size());
    for (const auto& [id, e] : nodes_) {
        out.push_back(id);
    }
    return out;
}

bool TreeState::is_empty() const {
    const NodeChildren* c = children_of(TreeParentId::root());
    return c == nullptr || c->empty();
}

std::optional<std::size_t> TreeState::children_num(const TreeParentId& p) const {
    const NodeChildren* c = children_of(p);
    return c ? std::optional<std::size_t>(c->size()) : std::nullopt;
}

std::optional<std::vector<TreeID>> TreeState::get_children(const TreeParentId& p) const {
    const NodeChildren* c = children_of(p);
    return c ? std::optional<std::vector<TreeID>>(c->ids()) : std::nullopt;
}

std::optional<ID> TreeState::get_last_move_id(TreeID target) const {
    const TreeNodeEntry* e = entry(target);
    return e ? std::optional<ID>(e->last_move_op.id()) : std::nullopt;
}

std::optional<FractionalIndex> TreeState::get_position(TreeID target) const {
    const TreeNodeEntry* e = entry(target);
    return e ? e->position : std::nullopt;
}

std::optional<bool> TreeState::is_node_deleted(TreeID target) const {
    TreeID cur = target;
    for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
        const TreeNodeEntry* e = entry(cur);
        if (e == nullptr) {
            return std::nullopt;
        }
        switch (e->parent.kind) {
        case TreeParentId::Kind::Root:
            return false;
        case TreeParentId::Kind::Deleted:
            return true;
        case TreeParentId::Kind::Unexist:
            panic("a tree node hangs under Unexist");
        case TreeParentId::Kind::Node:
            cur = e->parent.node;
            break;
        }
    }
    panic("a cycle in the tree's parent chains");
}

std::optional<std::size_t> TreeState::get_index_by_tree_id(TreeID target) const {
    const TreeNodeEntry* e = entry(target);
    if (e == nullptr || e->parent.is_deleted()) {
        return std::nullopt;
    }
    const NodeChildren* c = children_of(e->parent);
    return c ? c->get_index_by_child_id(target) : std::nullopt;
}

std::optional<TreeID> TreeState::get_id_by_index(const TreeParentId& p, std::size_t index) const {
    if (p.is_deleted()) {
        return std::nullopt;
    }
    const NodeChildren* c = children_of(p);
    return c ? c->get_id_at(index) : std::nullopt;
}

std::optional<std::size_t> TreeState::get_index_by_position(const TreeParentId& p,
                                                            const NodePosition& pos) const {
    const NodeChildren* c = children_of(p);
    return c ? std::optional<std::size_t>(c->get_index_by_position(pos)) : std::nullopt;
}

bool TreeState::is_ancestor_of(TreeID maybe_ancestor, const TreeParentId& node) const {
    if (nodes_.empty() || !nodes_.contains(maybe_ancestor)) {
        return false;
    }
    TreeParentId cur = node;
    for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
        switch (cur.kind) {
        case TreeParentId::Kind::Root:
        case TreeParentId::Kind::Deleted:
            return false;
        case TreeParentId::Kind::Unexist:
            panic("Unexist on a tree node's parent chain");
        case TreeParentId::Kind::Node: {
            if (cur.node == maybe_ancestor) {
                return true;
            }
            const TreeNodeEntry* e = entry(cur.node);
            if (e == nullptr) {
                panic_missing("entry of a node on the parent chain");
            }
            if (e->parent.is_node() && e->parent.node == cur.node) {
                panic("a tree node is its own parent");
            }
            cur = e->parent;
            break;
        }
        }
    }
    panic("a cycle in the tree's parent chains");
}

// ---- traversals ------------------------------------------------------------

void TreeState::grouped_order(const TreeParentId& start, std::vector<TreeNodeInfo>& out) const {
    // Emits the children of a parent together, then each child's group in
    // turn (depth first over parents), without recursion.
    struct Frame {
        std::vector<TreeID> ids;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    const auto emit_children = [&](const TreeParentId& p) {
        const NodeChildren* c = children_of(p);
        if (c == nullptr || c->empty()) {
            return;
        }
        Frame frame;
        std::size_t index = 0;
        c->for_each([&](const NodePosition& pos, TreeID id) {
            const TreeNodeEntry* e = entry(id);
            if (e == nullptr) {
                panic_missing("entry of a child node");
            }
            out.push_back(TreeNodeInfo{id, p, pos.position, index++, e->last_move_op});
            frame.ids.push_back(id);
        });
        stack.push_back(std::move(frame));
    };
    emit_children(start);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.ids.size()) {
            stack.pop_back();
            continue;
        }
        const TreeID child = top.ids[top.next++];
        emit_children(TreeParentId::from_node(child));
    }
}

std::vector<TreeNodeInfo> TreeState::bfs_all_alive_nodes_for_fast_snapshot() const {
    std::vector<TreeNodeInfo> out;
    grouped_order(TreeParentId::root(), out);
    return out;
}

std::vector<TreeNodeInfo> TreeState::bfs_all_deleted_nodes_for_fast_snapshot() const {
    std::vector<TreeNodeInfo> out;
    grouped_order(TreeParentId::deleted(), out);
    return out;
}

std::vector<TreeNodeInfo> TreeState::get_all_tree_nodes_under(const TreeParentId& p) const {
    std::vector<TreeNodeInfo> out;
    std::deque<TreeParentId> queue{p};
    while (!queue.empty()) {
        const TreeParentId cur = queue.front();
        queue.pop_front();
        const NodeChildren* c = children_of(cur);
        if (c == nullptr) {
            continue;
        }
        std::size_t index = 0;
        c->for_each([&](const NodePosition& pos, TreeID id) {
            const TreeNodeEntry* e = entry(id);
            if (e == nullptr) {
                panic_missing("entry of a child node");
            }
            out.push_back(TreeNodeInfo{id, cur, pos.position, index++, e->last_move_op});
            queue.push_back(TreeParentId::from_node(id));
        });
    }
    return out;
}

std::vector<TreeNodeWithChildren> TreeState::get_all_hierarchy_nodes_under(const TreeParentId& p) const {
    std::vector<TreeNodeWithChildren> out;
    const NodeChildren* c = children_of(p);
    if (c == nullptr) {
        return out;
    }
    std::size_t index = 0;
    c->for_each([&](const NodePosition& pos, TreeID id) {
        out.push_back(TreeNodeWithChildren{id, p, pos.position, index++,
                                           get_all_hierarchy_nodes_under(TreeParentId::from_node(id))});
    });
    return out;
}

// ---- position generation ---------------------------------------------------

void TreeState::enable_generate_fractional_index(std::uint8_t jitter) {
    if (generation_) {
        generation_->jitter = jitter;
        return;
    }
    generation_ = Generation{jitter, Generator::seed_from_u64(peer)};
}

void TreeState::disable_generate_fractional_index() {
    generation_.reset();
}

void TreeState::delete_position(const TreeParentId& p, TreeID target) {
    if (const auto it = children_.find(p); it != children_.end()) {
        it->second.delete_child(target);
    }
}

PositionGenResult TreeState::generate_position_among_others(TreeID target, const TreeParentId& p,
                                                            std::size_t index, MissingPositionPolicy policy) {
    NodeChildren& list = children_of_mut(p);
    const std::optional<std::size_t> at = list.get_index_by_child_id(target);
    if (!at) {
        return generate_position_at(target, p, index, policy);
    }
    NodePosition own = *list.get_node_position_at(*at);
    list.delete_child(target);
    PositionGenResult result = generate_position_at(target, p, index, policy);
    children_of_mut(p).insert_child(std::move(own), target);
    return result;
}

PositionGenResult TreeState::generate_position_at(TreeID target, const TreeParentId& p, std::size_t index,
                                                  MissingPositionPolicy policy) {
    std::uint8_t jitter = 0;
    if (!generation_) {
        if (policy == 1) {
            return PositionGenResult{PositionGenResult::Kind::NotEnabled, std::nullopt, {}};
        }
        if (policy != 0) {
            return PositionGenResult{PositionGenResult::Kind::Ok, FractionalIndex::default_key(), {}};
        }
    } else {
        jitter = generation_->jitter;
    }
    const auto ok = [](FractionalIndex key) {
        return PositionGenResult{PositionGenResult::Kind::Ok, std::move(key), {}};
    };
    const NodeChildren& list = children_of_mut(p);
    const std::size_t n = list.size();
    if (n == 0) {
        if (jitter == 0) {
            return ok(FractionalIndex::default_key());
        }
        auto key = FractionalIndex::new_jittered(nullptr, nullptr, generation_->rng, jitter);
        if (!key) {
            panic_unreachable();
        }
        return ok(std::move(*key));
    }
    // An index past the end places after the last child.
    const std::size_t at = std::min(index, n);
    const FractionalIndex* left = at > 0 ? &list.get_node_position_at(at - 1)->position : nullptr;
    const FractionalIndex* right = at < n ? &list.get_node_position_at(at)->position : nullptr;

    // The node's key goes between left and bound; the siblings in `moved`
    // (from `at` on, in order) get the keys after it.
    std::vector<TreeID> moved;
    std::size_t next = at;
    if (left != nullptr && right != nullptr && *left == *right) {
        // Siblings that carry the left key move with the node.
        while (next < n && list.get_node_position_at(next)->position == *left) {
            moved.push_back(*list.get_id_at(next));
            ++next;
        }
    }
    std::vector<FractionalIndex> keys;
    for (;;) {
        const FractionalIndex* bound = next < n ? &list.get_node_position_at(next)->position : nullptr;
        if (left != nullptr && bound != nullptr && !(*left < *bound)) {
            panic("failed to generate a position key: sibling keys out of order");
        }
        keys.clear();
        keys.reserve(moved.size() + 1);
        if (spread_positions(left, bound, moved.size() + 1, jitter, keys)) {
            break;
        }
        if (bound == nullptr) {
            panic("failed to generate position keys after the last sibling");
        }
        // No key fits below that sibling's key (the empty key, 00, or the left
        // key followed by 0x00 bytes only, which come only from outside): it
        // moves with the node as well.
        moved.push_back(*list.get_id_at(next));
        ++next;
    }
    if (moved.empty()) {
        return ok(std::move(keys[0]));
    }
    PositionGenResult result{PositionGenResult::Kind::Rearrange, std::nullopt, {}};
    result.rearrange.emplace_back(target, keys[0]);
    for (std::size_t i = 0; i < moved.size(); ++i) {
        result.rearrange.emplace_back(moved[i], keys[i + 1]);
    }
    return result;
}

// ---- container-state operations ----------------------------------------------

ContainerID TreeState::meta_container(TreeID node) {
    return ContainerID::new_normal(node.id(), ContainerType::Map);
}

std::optional<TreeID> TreeState::node_of_meta(const ContainerID& id) const {
    const auto* normal = id.as_normal();
    if (normal == nullptr) {
        return std::nullopt;
    }
    const TreeID node{normal->peer, normal->counter};
    return nodes_.contains(node) ? std::optional<TreeID>(node) : std::nullopt;
}

std::expected<ApplyLocalOpReturn, KivoError> TreeState::apply_local_op(const RawOp& raw, const Op& op) {
    const auto* tree_op = std::get_if<std::shared_ptr<const TreeOp>>(&op.content.v);
    if (tree_op == nullptr || !*tree_op) {
        panic_unreachable();
    }
    const TreeOp& t = **tree_op;
    const IdFull id{raw.id.peer, raw.id.counter, raw.lamport};
    if (t.kind == TreeOp::Kind::Delete) {
        if (auto r = mov(t.target, TreeParentId::deleted(), id, std::nullopt, true); !r) {
            return std::unexpected(std::move(r.error()));
        }
        return ApplyLocalOpReturn{{meta_container(t.target)}};
    }
    auto r = mov(t.target, TreeParentId::from_op_parent(t.parent), id,
                 FractionalIndex::from_bytes(t.position), true);
    if (!r) {
        return std::unexpected(std::move(r.error()));
    }
    return ApplyLocalOpReturn{};
}

std::size_t TreeState::index_for_event(TreeID target) const {
    const auto index = get_index_by_tree_id(target);
    if (!index) {
        panic("a tree event needs the index of an alive node");
    }
    return *index;
}

void TreeState::apply_item(const TreeDeltaItem& item, DiffMode mode, std::vector<TreeDiffItem>* events) {
    const TreeID target = item.target;
    const IdFull id = item.last_effective_move_op_id;
    const bool checked = mode == DiffMode::Import || mode == DiffMode::ImportGreaterUpdates;
    const auto report = [&](TreeDiffItem ev) {
        if (events != nullptr) {
            ev.target = target;
            events->push_back(std::move(ev));
        }
    };
    const auto report_delete = [&](const TreeParentId& old_parent, std::size_t old_index) {
        TreeDiffItem ev;
        ev.action = TreeDiffItem::Action::Delete;
        ev.old_parent = event_parent(old_parent);
        ev.old_index = old_index;
        report(std::move(ev));
    };
    const auto report_place = [&](TreeDiffItem::Action action, const TreeParentId& p,
                                  const FractionalIndex& key, const TreeParentId* old_parent,
                                  std::size_t old_index) {
        TreeDiffItem ev;
        ev.action = action;
        ev.parent = event_parent(p);
        ev.index = index_for_event(target);
        ev.position = key_bytes(key);
        if (old_parent != nullptr) {
            ev.old_parent = event_parent(*old_parent);
            ev.old_index = old_index;
        }
        report(std::move(ev));
    };
    const auto parent_node_deleted = [&](const TreeParentId& p) {
        return p.is_node() && is_node_deleted(p.node).value_or(true);
    };
    // Whether the node is alive now, with its parent and index.
    struct Where {
        bool alive = false;
        TreeParentId parent;
        std::size_t index = 0;
    };
    const auto where = [&]() {
        Where w;
        if (const TreeNodeEntry* e = entry(target); e != nullptr && is_node_deleted(target) == false) {
            w.alive = true;
            w.parent = e->parent;
            w.index = index_for_event(target);
        }
        return w;
    };

    std::visit(
        [&]<typename A>(const A& a) {
            if constexpr (std::is_same_v<A, TreeDeltaAction::Create>) {
                if (auto r = mov(target, a.parent, id, a.position, checked); !r) {
                    return; // an imported create that no longer fits is dropped
                }
                if (!parent_node_deleted(a.parent) && !a.parent.is_deleted()) {
                    report_place(TreeDiffItem::Action::Create, a.parent, a.position, nullptr, 0);
                }
            } else if constexpr (std::is_same_v<A, TreeDeltaAction::Move>) {
                const Where before = where();
                if (auto r = mov(target, a.parent, id, a.position, checked); !r) {
                    return;
                }
                const bool deleted_now = is_node_deleted(target).value_or(true);
                if (!checked && parent_node_deleted(a.parent)) {
                    return;
                }
                if (deleted_now) {
                    if (before.alive) {
                        report_delete(before.parent, before.index);
                    }
                } else if (!before.alive) {
                    report_place(TreeDiffItem::Action::Create, a.parent, a.position, nullptr, 0);
                } else {
                    report_place(TreeDiffItem::Action::Move, a.parent, a.position, &before.parent,
                                 before.index);
                }
            } else if constexpr (std::is_same_v<A, TreeDeltaAction::Delete>) {
                const Where before = where();
                if (before.alive) {
                    report_delete(before.parent, before.index);
                }
                (void)mov(target, a.parent, id, a.position, false);
            } else if constexpr (std::is_same_v<A, TreeDeltaAction::MoveInDelete>) {
                (void)mov(target, a.parent, id, a.position, false);
            } else {
                const Where before = where();
                if (before.alive) {
                    report_delete(before.parent, before.index);
                }
                remove_node(target);
            }
        },
        item.action.v);
}

void TreeState::apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx) {
    const auto* delta = dynamic_cast<const TreeDelta*>(&diff);
    if (delta == nullptr) {
        return;
    }
    for (const TreeDeltaItem& item : delta->diff) {
        apply_item(item, ctx.mode, nullptr);
    }
}

Diff TreeState::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx) {
    TreeDiff out;
    const auto* delta = dynamic_cast<const TreeDelta*>(&diff);
    if (delta != nullptr) {
        for (const TreeDeltaItem& item : delta->diff) {
            apply_item(item, ctx.mode, &out.items);
        }
    }
    return Diff{std::move(out)};
}

Diff TreeState::to_diff(const DocRef&) const {
    TreeDiff out;
    for (const TreeNodeInfo& info : get_all_tree_nodes_under(TreeParentId::root())) {
        TreeDiffItem ev;
        ev.target = info.id;
        ev.action = TreeDiffItem::Action::Create;
        ev.parent = event_parent(info.parent);
        ev.index = info.index;
        ev.position = key_bytes(info.position);
        out.items.push_back(std::move(ev));
    }
    return Diff{std::move(out)};
}

namespace {

KivoValue node_value(const TreeNodeWithChildren& node) {
    std::vector<KivoValue> children;
    children.reserve(node.children.size());
    for (const auto& child : node.children) {
        children.push_back(node_value(child));
    }
    KivoMapValue::Map map;
    map.emplace("id", KivoValue(node.id.to_string()));
    map.emplace("parent",
                node.parent.is_root() ? KivoValue() : KivoValue(node.parent.tree_id()->to_string()));
    map.emplace("meta", KivoValue(ContainerID::new_normal(node.id.id(), ContainerType::Map)));
    map.emplace("index", KivoValue(static_cast<std::int64_t>(node.index)));
    map.emplace("fractional_index", KivoValue(node.position.to_string()));
    map.emplace("children", KivoValue(std::move(children)));
    return KivoValue(std::move(map));
}

} // namespace

KivoValue TreeState::get_value() const {
    std::vector<KivoValue> top;
    for (const auto& node : get_all_hierarchy_nodes_under(TreeParentId::root())) {
        top.push_back(node_value(node));
    }
    return KivoValue(std::move(top));
}

std::optional<event::Index> TreeState::get_child_index(const ContainerID& id) const {
    const auto node = node_of_meta(id);
    if (!node || is_node_deleted(*node).value_or(true)) {
        return std::nullopt;
    }
    return event::Index(event::Index::Node{*node});
}

bool TreeState::contains_child(const ContainerID& id) const {
    const auto node = node_of_meta(id);
    return node && is_node_deleted(*node) == false;
}

std::vector<ContainerID> TreeState::get_child_containers() const {
    std::vector<ContainerID> out;
    out.reserve(nodes_.size());
    for (const auto& [id, e] : nodes_) {
        out.push_back(meta_container(id));
    }
    return out;
}

TreeState TreeState::fork(const Configure&) const {
    return *this;
}

void tree_state::fill_deep_meta(KivoValue& list,
                                const std::function<KivoValue(const ContainerID&)>& deep_value) {
    auto* l = list.as_list_mut();
    if (l == nullptr) {
        panic("a tree value is a list");
    }
    for (KivoValue& node : l->make_mut()) {
        auto* m = node.as_map_mut();
        if (m == nullptr) {
            panic("a tree node value is a map");
        }
        auto& map = m->make_mut();
        const auto meta = map.find("meta");
        if (meta == map.end() || !meta->second.is_container()) {
            panic("a tree node value has a container under \"meta\"");
        }
        meta->second = deep_value(*meta->second.as_container());
        const auto children = map.find("children");
        if (children == map.end() || !children->second.is_list()) {
            panic("a tree node value has a list under \"children\"");
        }
        fill_deep_meta(children->second, deep_value);
    }
}

} // namespace kivo
