#pragma once

// The diff calculator of movable-tree containers.
//
// A tree's state is decided by the last effective move of every node: each
// create, move or delete is a move of its node under a parent (the root, a
// node, or the deleted-nodes root), ordered by (Lamport, peer); a move that
// would put a node under itself or one of its descendants is ineffective.
// The calculator replays the container's moves, in that order, into a
// replay cache (`TreeCacheForDiff`) that outlives a calculation; it moves
// the cache to the source version, then to the target version, undoing and
// redoing moves, and reports what visibly changed as TreeDelta items.
//
// Whenever moves are undone or added out of (Lamport, peer) order, every
// applied move from the earliest such one on is undone and the moves the
// target version holds are redone in order, so each move's effectiveness is
// always decided against exactly the moves that precede it.
//
// In the linear and greater-updates calculations the replay is skipped and
// the applied operations are reported as they come.
//
// The replay cache and the container's operations by (Lamport, peer) live
// in a `TreeContainerCache`, guarded by its mutex. The calculator gets it
// from a source given at construction (the op log's history cache); without
// one it keeps its own, which it brings up to date from the change store
// before each use.

#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/state/tree_delta.h"
#include "kivo-internal/state/tree_parent_id.h"

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace kivo {

// The order of tree moves: Lamport, then peer, both unsigned.
struct TreeMoveKey {
    Lamport lamport = 0;
    PeerID peer = 0;
    friend constexpr auto operator<=>(const TreeMoveKey&, const TreeMoveKey&) = default;
};

// One applied move of one node.
struct TreeMoveEntry {
    IdFull id;
    std::shared_ptr<const TreeOp> op;
    bool effected = false;

    [[nodiscard]] TreeMoveKey key() const { return TreeMoveKey{id.lamport, id.peer}; }
};

// Where a tree op puts its node: a delete and the deleted-nodes root give
// Deleted, no parent gives Root.
[[nodiscard]] TreeParentId tree_op_parent(const TreeOp& op);

// Every tree operation of one container by (Lamport, peer), with its
// counter. Inserting an existing key replaces its value.
struct TreeMoveOps {
    std::map<TreeMoveKey, std::pair<std::shared_ptr<const TreeOp>, Counter>> ops;
    void insert(Lamport lamport, PeerID peer, std::shared_ptr<const TreeOp> op, Counter counter) {
        ops.insert_or_assign(TreeMoveKey{lamport, peer}, std::make_pair(std::move(op), counter));
    }
};

class TreeCacheForDiff {
public:
    struct ParentInfo {
        TreeParentId parent = TreeParentId::unexist();
        std::optional<FractionalIndex> position;
        std::optional<IdFull> id;
    };

    // The newest effective move of the node; none for the deleted-nodes
    // root and for a node without one.
    [[nodiscard]] const TreeMoveEntry* last_effective_move(TreeID target) const;
    [[nodiscard]] ParentInfo parent_of(TreeID target) const;
    // Whether `ancestor` is `parent` or one of its ancestors.
    [[nodiscard]] bool is_ancestor_of(TreeID ancestor, TreeParentId parent) const;
    [[nodiscard]] bool is_in_deleted_subtree(TreeParentId parent) const;
    // Applies the move (deciding its effectiveness); returns it.
    bool apply_move(TreeMoveEntry entry);
    // Undoes an applied move.
    void retreat_move(const TreeMoveEntry& entry);

    [[nodiscard]] const VersionVector& current_vv() const { return current_vv_; }
    void set_current_vv(VersionVector vv) { current_vv_ = std::move(vv); }
    [[nodiscard]] const std::unordered_map<TreeID, std::map<TreeMoveKey, TreeMoveEntry>>& tree() const {
        return tree_;
    }
    // Every applied move by key, with its node.
    [[nodiscard]] const std::map<TreeMoveKey, TreeID>& applied() const { return applied_; }

private:
    std::unordered_map<TreeID, std::map<TreeMoveKey, TreeMoveEntry>> tree_;
    std::map<TreeMoveKey, TreeID> applied_;
    VersionVector current_vv_;
};

// One tree container's entry of the importing history cache.
struct TreeContainerCache {
    std::mutex mutex;
    TreeMoveOps ops;
    TreeCacheForDiff cache;
};

// Gives the cache entry of tree container `idx` of the op log, with every
// tree op of the container in its op group.
using TreeCacheSource =
    std::function<std::shared_ptr<TreeContainerCache>(const OpLog& oplog, ContainerIdx idx)>;

class TreeDiffCalculator final : public ContainerDiffCalculator {
public:
    explicit TreeDiffCalculator(ContainerIdx idx, TreeCacheSource source = {})
        : idx_(idx), source_(std::move(source)) {}

    void start_tracking(const OpLog& oplog, const VersionVector& vv, DiffCalcMode mode) override;
    void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) override;
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) override;
    void finish_this_round() override;

    // The replay diff from `from` to `to`.
    [[nodiscard]] TreeDelta diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to);

private:
    enum class Mode : std::uint8_t { Replay, Linear, GreaterUpdates };

    [[nodiscard]] std::shared_ptr<TreeContainerCache> cache_entry(const OpLog& oplog);

    ContainerIdx idx_;
    TreeCacheSource source_;
    Mode mode_ = Mode::Replay;
    std::vector<TreeDeltaItem> recorded_;
    // Without a source: the own cache entry and the op-log version it holds.
    std::shared_ptr<TreeContainerCache> own_;
    VersionVector own_synced_;
};

[[nodiscard]] std::unique_ptr<ContainerDiffCalculator> make_tree_diff_calculator(ContainerIdx idx,
                                                                                 TreeCacheSource source = {});

} // namespace kivo
