#include "kivo-internal/diff_calc/tree_diff_calc.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/list_diff_calc.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace kivo {

TreeParentId tree_op_parent(const TreeOp& op) {
    if (op.kind == TreeOp::Kind::Delete) {
        return TreeParentId::deleted();
    }
    return TreeParentId::from_op_parent(op.parent);
}

namespace {

std::optional<FractionalIndex> tree_op_position(const TreeOp& op) {
    if (op.kind == TreeOp::Kind::Delete) {
        return std::nullopt;
    }
    return FractionalIndex::from_bytes(op.position);
}

std::string tree_parent_text(const TreeParentId& p) {
    std::ostringstream os;
    os << p;
    return os.str();
}

} // namespace

// ---- TreeCacheForDiff ------------------------------------------------------

const TreeMoveEntry* TreeCacheForDiff::last_effective_move(TreeID target) const {
    if (target == kDeletedTreeRoot) {
        return nullptr;
    }
    auto it = tree_.find(target);
    if (it == tree_.end()) {
        return nullptr;
    }
    for (auto e = it->second.rbegin(); e != it->second.rend(); ++e) {
        if (e->second.effected) {
            return &e->second;
        }
    }
    return nullptr;
}

TreeCacheForDiff::ParentInfo TreeCacheForDiff::parent_of(TreeID target) const {
    const TreeMoveEntry* last = last_effective_move(target);
    if (last == nullptr) {
        return ParentInfo{};
    }
    return ParentInfo{tree_op_parent(*last->op), tree_op_position(*last->op), last->id};
}

bool TreeCacheForDiff::is_ancestor_of(TreeID ancestor, TreeParentId parent) const {
    if (tree_.empty() || !tree_.contains(ancestor)) {
        return false;
    }
    // A consistent cache has no cycle, so the walk ends within the number of
    // nodes.
    for (std::size_t steps = 0; steps <= tree_.size(); ++steps) {
        if (!parent.is_node()) {
            return false;
        }
        if (parent.node == ancestor) {
            return true;
        }
        const TreeParentId next = parent_of(parent.node).parent;
        if (next == parent) {
            panic("is_ancestor_of loop");
        }
        parent = next;
    }
    panic("is_ancestor_of loop");
}

bool TreeCacheForDiff::is_in_deleted_subtree(TreeParentId parent) const {
    for (std::size_t steps = 0; steps <= tree_.size() + 1; ++steps) {
        switch (parent.kind) {
        case TreeParentId::Kind::Deleted:
            return true;
        case TreeParentId::Kind::Root:
        case TreeParentId::Kind::Unexist:
            return false;
        case TreeParentId::Kind::Node:
            parent = parent_of(parent.node).parent;
            break;
        }
    }
    panic("is_in_deleted_subtree loop");
}

bool TreeCacheForDiff::apply_move(TreeMoveEntry entry) {
    const TreeID target = entry.op->target;
    entry.effected = !is_ancestor_of(target, tree_op_parent(*entry.op));
    const bool effected = entry.effected;
    current_vv_.insert(entry.id.peer, Counter(entry.id.counter + 1));
    applied_.insert_or_assign(entry.key(), target);
    tree_[target].insert_or_assign(entry.key(), std::move(entry));
    return effected;
}

void TreeCacheForDiff::retreat_move(const TreeMoveEntry& entry) {
    const TreeID target = entry.op->target;
    auto it = tree_.find(target);
    if (it == tree_.end()) {
        panic_missing("moves of the retreated tree node " + target.id().to_string());
    }
    it->second.erase(entry.key());
    if (it->second.empty()) {
        tree_.erase(it);
    }
    applied_.erase(entry.key());
    if (entry.id.counter <= 0) {
        current_vv_.remove(entry.id.peer);
    } else {
        current_vv_.insert(entry.id.peer, entry.id.counter);
    }
}

// ---- moving the cache between versions ----------------------------------

namespace {

using ChildrenIndex = std::unordered_map<TreeParentId, std::set<TreeID>>;

void move_child(ChildrenIndex& index, TreeID child, const TreeParentId& from, const TreeParentId& to) {
    if (!from.is_unexist()) {
        if (auto it = index.find(from); it != index.end()) {
            it->second.erase(child);
        }
    }
    index[to].insert(child);
}

struct SortedChild {
    TreeID id;
    std::optional<FractionalIndex> position;
    IdFull last;
};

std::vector<SortedChild> sorted_children(const TreeCacheForDiff& cache, const ChildrenIndex& index,
                                         const TreeParentId& parent) {
    std::vector<SortedChild> out;
    auto it = index.find(parent);
    if (it == index.end()) {
        return out;
    }
    for (TreeID child : it->second) {
        const TreeMoveEntry* last = cache.last_effective_move(child);
        if (last == nullptr) {
            panic("child " + child.id().to_string() + " has no last effective move");
        }
        const TreeParentId p = tree_op_parent(*last->op);
        if (!(p == parent)) {
            panic("assertion failed: the parent of child " + child.id().to_string() + " is " +
                  tree_parent_text(p) + ", not " + tree_parent_text(parent));
        }
        out.push_back(SortedChild{child, tree_op_position(*last->op), last->id});
    }
    std::sort(out.begin(), out.end(), [](const SortedChild& a, const SortedChild& b) {
        if (a.position.has_value() != b.position.has_value()) {
            return !a.position.has_value();
        }
        if (a.position && *a.position != *b.position) {
            return *a.position < *b.position;
        }
        return TreeMoveKey{a.last.lamport, a.last.peer} < TreeMoveKey{b.last.lamport, b.last.peer};
    });
    return out;
}

// The items of one diff and the children index they keep current.
struct TreeEmitter {
    const TreeCacheForDiff& cache;
    ChildrenIndex index;
    std::vector<TreeDeltaItem> items;

    explicit TreeEmitter(const TreeCacheForDiff& c) : cache(c) {
        for (const auto& [target, moves] : cache.tree()) {
            (void)moves;
            if (cache.last_effective_move(target) != nullptr) {
                index[cache.parent_of(target).parent].insert(target);
            }
        }
    }

    // A node came into view: its live descendants are created too, the
    // children of each node together in sibling order.
    void create_subtree(TreeID root) {
        std::vector<TreeID> stack{root};
        while (!stack.empty()) {
            const TreeID id = stack.back();
            stack.pop_back();
            const TreeParentId parent = TreeParentId::from_node(id);
            const std::vector<SortedChild> children = sorted_children(cache, index, parent);
            for (const SortedChild& c : children) {
                if (!c.position) {
                    panic_missing("position of the live child " + c.id.id().to_string());
                }
                items.push_back(TreeDeltaItem{
                    c.id, TreeDeltaAction{TreeDeltaAction::Create{parent, *c.position}}, c.last});
            }
            for (const SortedChild& c : children) {
                stack.push_back(c.id);
            }
        }
    }

    void push(TreeDeltaItem item) {
        const bool created = std::holds_alternative<TreeDeltaAction::Create>(item.action.v);
        const TreeID target = item.target;
        items.push_back(std::move(item));
        if (created) {
            create_subtree(target);
        }
    }

    // After undoing `entry`.
    void undone(const TreeMoveEntry& entry) {
        if (!entry.effected) {
            return;
        }
        const TreeID target = entry.op->target;
        const TreeCacheForDiff::ParentInfo after = cache.parent_of(target);
        if (entry.id.id() == target.id() && !after.parent.is_unexist()) {
            panic("old_parent = " + tree_parent_text(after.parent) + " instead");
        }
        const TreeParentId before = tree_op_parent(*entry.op);
        move_child(index, target, before, after.parent);
        if (after.parent.is_unexist()) {
            index[after.parent].erase(target);
            items.push_back(TreeDeltaItem{target, TreeDeltaAction{TreeDeltaAction::UnCreate{}}, entry.id});
            return;
        }
        push(TreeDeltaItem::new_(target, after.parent, before, after.id.value_or(entry.id),
                                 cache.is_in_deleted_subtree(after.parent),
                                 cache.is_in_deleted_subtree(before), after.position));
    }

    // After applying `entry`, which found the node at `old`.
    void applied(const TreeMoveEntry& entry, const TreeCacheForDiff::ParentInfo& old) {
        const TreeID target = entry.op->target;
        const TreeParentId parent = tree_op_parent(*entry.op);
        move_child(index, target, old.parent, parent);
        push(TreeDeltaItem::new_(target, parent, old.parent, entry.id, cache.is_in_deleted_subtree(parent),
                                 !old.parent.is_unexist() && cache.is_in_deleted_subtree(old.parent),
                                 tree_op_position(*entry.op)));
    }
};

// The smallest Lamport time of the ops of `beyond` that `base` lacks (the
// ops a peer adds come in rising Lamport order); none when there are none.
std::optional<Lamport> lowest_lamport_beyond(const OpLog& oplog, const VersionVector& beyond,
                                             const VersionVector& base) {
    std::optional<Lamport> low;
    for (const auto& [peer, end] : beyond) {
        const Counter start = base.get_or_zero(peer);
        if (end > start) {
            const Lamport l = oplog.get_lamport_at(ID(peer, start)).value_or(0);
            low = low ? std::min(*low, l) : l;
        }
    }
    return low;
}

// Moves the cache to `to`; with an emitter, reports the visible changes.
void move_cache(TreeContainerCache& entry, const OpLog& oplog, const VersionVector& to, TreeEmitter* emit) {
    TreeCacheForDiff& cache = entry.cache;
    if (cache.current_vv() == to) {
        return;
    }
    // The earliest applied move the target lacks and the earliest op it adds.
    std::optional<TreeMoveKey> first;
    if (const auto low = lowest_lamport_beyond(oplog, cache.current_vv(), to)) {
        for (auto it = cache.applied().lower_bound(TreeMoveKey{*low, 0}); it != cache.applied().end(); ++it) {
            const TreeMoveEntry& e = cache.tree().at(it->second).at(it->first);
            if (!to.includes_id(e.id.id())) {
                first = it->first;
                break;
            }
        }
    }
    if (const auto low = lowest_lamport_beyond(oplog, to, cache.current_vv())) {
        for (auto it = entry.ops.ops.lower_bound(TreeMoveKey{*low, 0}); it != entry.ops.ops.end(); ++it) {
            const ID id(it->first.peer, it->second.second);
            if (!cache.current_vv().includes_id(id) && to.includes_id(id)) {
                first = first ? std::min(*first, it->first) : it->first;
                break;
            }
        }
    }
    if (first) {
        // Undo everything from there on, newest first ...
        std::vector<TreeMoveEntry> undo;
        for (auto it = cache.applied().lower_bound(*first); it != cache.applied().end(); ++it) {
            undo.push_back(cache.tree().at(it->second).at(it->first));
        }
        for (auto e = undo.rbegin(); e != undo.rend(); ++e) {
            cache.retreat_move(*e);
            if (emit != nullptr) {
                emit->undone(*e);
            }
        }
        // ... then redo, in order, what the target holds.
        for (auto it = entry.ops.ops.lower_bound(*first); it != entry.ops.ops.end(); ++it) {
            const auto& [op, counter] = it->second;
            if (!to.includes_id(ID(it->first.peer, counter))) {
                continue;
            }
            TreeMoveEntry e{IdFull(it->first.peer, counter, it->first.lamport), op, false};
            const TreeCacheForDiff::ParentInfo old = cache.parent_of(op->target);
            if (cache.apply_move(e) && emit != nullptr) {
                emit->applied(e, old);
            }
        }
    }
    cache.set_current_vv(to);
}

// Brings an own cache entry up to the op log: adds the container's tree ops
// the log gained since `synced`.
void sync_own_cache(TreeContainerCache& entry, VersionVector& synced, const OpLog& oplog, ContainerIdx idx) {
    for (const IdSpan& span : oplog.vv().sub_iter(synced)) {
        for (const Op& op : oplog.iter_ops(span)) {
            if (op.container != idx) {
                continue;
            }
            const auto* tree = std::get_if<std::shared_ptr<const TreeOp>>(&op.content.v);
            if (tree == nullptr) {
                panic_unreachable("a tree container holds an operation that is not a tree operation");
            }
            const auto lamport = oplog.get_lamport_at(ID(span.peer, op.counter));
            if (!lamport) {
                panic_missing("change of a tree operation");
            }
            entry.ops.insert(*lamport, span.peer, *tree, op.counter);
        }
    }
    synced = oplog.vv();
}

} // namespace

// ---- TreeDiffCalculator ------------------------------------------------------

std::shared_ptr<TreeContainerCache> TreeDiffCalculator::cache_entry(const OpLog& oplog) {
    if (source_) {
        auto entry = source_(oplog, idx_);
        if (!entry) {
            panic_missing("history cache entry of tree container " + idx_.to_string());
        }
        return entry;
    }
    if (!own_) {
        own_ = std::make_shared<TreeContainerCache>();
    }
    std::lock_guard lock(own_->mutex);
    sync_own_cache(*own_, own_synced_, oplog, idx_);
    return own_;
}

void TreeDiffCalculator::start_tracking(const OpLog& /*oplog*/, const VersionVector& /*vv*/,
                                        DiffCalcMode mode) {
    recorded_.clear();
    switch (mode) {
    case DiffCalcMode::Checkout:
    case DiffCalcMode::Import:
        mode_ = Mode::Replay;
        break;
    case DiffCalcMode::ImportGreaterUpdates:
        mode_ = Mode::GreaterUpdates;
        break;
    case DiffCalcMode::Linear:
        mode_ = Mode::Linear;
        break;
    }
}

void TreeDiffCalculator::apply_change(const OpLog& /*oplog*/, const RichOp& op, const VersionVector* /*vv*/) {
    if (mode_ == Mode::Replay) {
        return;
    }
    const auto* tree = std::get_if<std::shared_ptr<const TreeOp>>(&op.op.content.v);
    if (tree == nullptr) {
        panic_unreachable("a tree calculator got an operation that is not a tree operation");
    }
    const TreeOp& t = **tree;
    const IdFull id = rich_op_first_id(op);
    const TreeParentId parent = tree_op_parent(t);
    TreeDeltaAction action;
    switch (t.kind) {
    case TreeOp::Kind::Create:
        action.v = TreeDeltaAction::Create{parent, FractionalIndex::from_bytes(t.position)};
        break;
    case TreeOp::Kind::Move:
        action.v = TreeDeltaAction::Move{parent, FractionalIndex::from_bytes(t.position)};
        break;
    case TreeOp::Kind::Delete:
        action.v = TreeDeltaAction::Delete{TreeParentId::deleted(), std::nullopt};
        break;
    }
    recorded_.push_back(TreeDeltaItem{t.target, std::move(action), id});
}

TreeDelta TreeDiffCalculator::diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to) {
    const std::shared_ptr<TreeContainerCache> entry = cache_entry(oplog);
    std::lock_guard lock(entry->mutex);
    move_cache(*entry, oplog, from, nullptr);
    TreeEmitter emit(entry->cache);
    move_cache(*entry, oplog, to, &emit);
    return TreeDelta(std::move(emit.items));
}

std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
TreeDiffCalculator::calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                                   const RegisterNewContainer& on_new_container) {
    switch (mode_) {
    case Mode::Replay: {
        auto delta = std::make_shared<TreeDelta>(diff(oplog, from, to));
        for (const TreeDeltaItem& item : delta->diff) {
            if (std::holds_alternative<TreeDeltaAction::Create>(item.action.v)) {
                on_new_container(ContainerID::new_normal(item.target.id(), ContainerType::Map));
            }
        }
        return {std::move(delta), DiffCalcMode::Checkout};
    }
    case Mode::Linear:
        return {std::make_shared<TreeDelta>(std::exchange(recorded_, {})), DiffCalcMode::Linear};
    case Mode::GreaterUpdates: {
        std::vector<TreeDeltaItem> items = std::exchange(recorded_, {});
        std::stable_sort(items.begin(), items.end(), [](const TreeDeltaItem& a, const TreeDeltaItem& b) {
            return TreeMoveKey{a.last_effective_move_op_id.lamport, a.last_effective_move_op_id.peer} <
                   TreeMoveKey{b.last_effective_move_op_id.lamport, b.last_effective_move_op_id.peer};
        });
        return {std::make_shared<TreeDelta>(std::move(items)), DiffCalcMode::ImportGreaterUpdates};
    }
    }
    panic_unreachable("tree calculator mode");
}

void TreeDiffCalculator::finish_this_round() {
    recorded_.clear();
    mode_ = Mode::Replay;
}

std::unique_ptr<ContainerDiffCalculator> make_tree_diff_calculator(ContainerIdx idx, TreeCacheSource source) {
    return std::make_unique<TreeDiffCalculator>(idx, std::move(source));
}

} // namespace kivo
