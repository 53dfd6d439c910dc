#pragma once
// The movable-tree container's handler: a forest of nodes, each with an
// ordered list of children and a metadata map of its own.
//
// Detached: the nodes live in the handle's DetachedTree (ids with peer
// 2^64-1 and the tree's own counter, a detached metadata map per node, no
// position keys). Attached: every change is a tree operation (Create, Move,
// Delete) recorded in the document's open transaction with a TreeDiffItem
// hint; the document's tree state orders each parent's children by their
// position keys and answers the queries. A node's metadata map is the Map
// container with the node's peer and counter; no operation creates it.
//
// Position keys: placing a node asks the tree state for a key between the
// neighbours of the new place. When no key fits (both neighbours carry the
// same key, which happens after default-key placements) the node and the
// run of equal-keyed siblings after it are re-keyed: one Move each.
//
// Thread safety: as every handler (basic_handler.h). Compound operations
// (create, mov, mov_before, mov_after, clear) make their queries before the
// transaction step; the sequence is not one atomic step.

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"
#include "kivo-fractional-index/fractional_index.h"
#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/state/tree_parent_id.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kivo {

struct TreeNodeInfo;
struct TreeDiffItem;
struct TreeDiff;
struct TreeNodeWithChildren;

// The local value of a detached tree. A node exists exactly when it has a
// metadata map; `child_lists` is keyed by the stored parent (none: the
// root level).
struct DetachedTree {
    std::unordered_map<TreeID, MapHandler> meta_maps;
    std::unordered_map<TreeID, std::optional<TreeID>> parents;
    std::unordered_map<std::optional<TreeID>, std::vector<TreeID>> child_lists;
    // Only grows; clear keeps it, so detached ids are never reused.
    Counter next_node_counter = 0;
};

// What placing a node asks of the position generator while keys are off.
enum class KeysOffPolicy : std::uint8_t { Compute = 0, Refuse = 1, DefaultKey = 2 };

class TreeHandler {
public:
    using DetachedValue = DetachedTree;

    explicit TreeHandler(BasicHandler basic) : inner_(std::move(basic)) {}
    [[nodiscard]] static TreeHandler new_detached();

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<TreeHandler> from_handler(const Handler& h);
    // Copies the nodes reachable from the root (detached: the local tree;
    // attached: the live nodes) breadth first with fresh ids and ordered
    // keys, each with a copy of its metadata map.
    [[nodiscard]] std::expected<TreeHandler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                               const ContainerID& id) const;
    [[nodiscard]] std::optional<TreeHandler> get_attached() const;
    // Attached: the state's value. Detached: a list of {"id", "parent",
    // "meta", "index"} maps breadth first; "meta" is "UnResolved" in the
    // shallow value and the map's deep value in the deep one.
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] bool is_attached() const { return inner_.is_attached(); }
    [[nodiscard]] const BasicHandler* basic() const { return inner_.attached(); }
    [[nodiscard]] ContainerID id() const;
    [[nodiscard]] ContainerIdx container_idx() const;
    [[nodiscard]] bool same_as(const TreeHandler& o) const { return inner_.same_as(o.inner_); }
    [[nodiscard]] bool is_deleted() const;

    // ---- editing ----
    // Appends a new node under a Root or Node parent.
    [[nodiscard]] std::expected<TreeID, KivoError> create(const TreeParentId& parent) const;
    [[nodiscard]] std::expected<TreeID, KivoError> create_at(const TreeParentId& parent,
                                                             std::size_t index) const;
    [[nodiscard]] std::expected<void, KivoError> mov(TreeID target, const TreeParentId& parent) const;
    [[nodiscard]] std::expected<void, KivoError> move_to(TreeID target, const TreeParentId& parent,
                                                         std::size_t index) const;
    [[nodiscard]] std::expected<void, KivoError> mov_before(TreeID target, TreeID before) const;
    [[nodiscard]] std::expected<void, KivoError> mov_after(TreeID target, TreeID after) const;
    [[nodiscard]] std::expected<void, KivoError> delete_node(TreeID target) const;
    // Attached: one Delete per live node, breadth first. Detached: drops
    // every node.
    [[nodiscard]] std::expected<void, KivoError> clear() const;

    [[nodiscard]] std::expected<TreeID, KivoError> create_with_txn(Transaction& txn,
                                                                   const TreeParentId& parent,
                                                                   std::size_t index,
                                                                   KeysOffPolicy policy) const;
    [[nodiscard]] std::expected<void, KivoError> move_with_txn(Transaction& txn, TreeID target,
                                                               const TreeParentId& parent, std::size_t index,
                                                               KeysOffPolicy policy) const;
    [[nodiscard]] std::expected<void, KivoError> delete_with_txn(Transaction& txn, TreeID target) const;

    // ---- re-applying a tree diff (attached only) ----
    // True when something was recorded.
    [[nodiscard]] std::expected<bool, KivoError>
    create_for_diff(const TreeParentId& parent, const FractionalIndex& position, TreeID target) const;
    [[nodiscard]] std::expected<bool, KivoError>
    move_for_diff(const TreeParentId& parent, const FractionalIndex& position, TreeID target) const;
    // Writes a tree diff's items in order, each node and parent taken
    // through `remap` first: a live node is moved, an unknown or deleted
    // one is created under a fresh id (recorded in `remap`, keyed by the
    // metadata map ids), Delete deletes a node that is still alive.
    [[nodiscard]] std::expected<void, KivoError>
    apply_diff(const TreeDiff& diff, std::unordered_map<ContainerID, ContainerID>& remap) const;
    // The (peer, Lamport) the transaction's next operation carries.
    [[nodiscard]] std::expected<IdLp, KivoError> next_op_idlp() const;

    // ---- queries ----
    [[nodiscard]] std::optional<std::vector<TreeID>> children(const TreeParentId& parent) const;
    [[nodiscard]] std::optional<std::size_t> children_num(const TreeParentId& parent) const;
    [[nodiscard]] std::optional<TreeID> get_child_at(const TreeParentId& parent, std::size_t index) const;
    [[nodiscard]] std::vector<TreeID> roots() const;
    // Every node, deleted ones included; no order.
    [[nodiscard]] std::vector<TreeID> nodes() const;
    [[nodiscard]] bool contains(TreeID target) const;
    [[nodiscard]] bool is_node_unexist(TreeID target) const { return !contains(target); }
    [[nodiscard]] std::expected<bool, KivoError> is_node_deleted(TreeID target) const;
    [[nodiscard]] bool is_parent(TreeID target, const TreeParentId& parent) const;
    [[nodiscard]] std::optional<TreeParentId> get_node_parent(TreeID target) const;
    [[nodiscard]] std::optional<std::size_t> get_index_by_tree_id(TreeID target) const;
    // Attached only (none when detached).
    [[nodiscard]] std::optional<FractionalIndex> get_position_by_tree_id(TreeID target) const;
    [[nodiscard]] std::optional<ID> get_last_move_id(TreeID target) const;
    [[nodiscard]] std::expected<MapHandler, KivoError> get_meta(TreeID target) const;
    [[nodiscard]] bool is_empty() const;
    // Attached only (empty when detached).
    [[nodiscard]] std::vector<TreeNodeInfo> get_nodes_under(const TreeParentId& parent) const;
    [[nodiscard]] std::vector<TreeNodeWithChildren>
    get_all_hierarchy_nodes_under(const TreeParentId& parent) const;
    // The id the next created node gets; nothing is consumed.
    [[nodiscard]] std::expected<TreeID, KivoError> next_tree_id() const;

    // ---- the position-key switch (attached only) ----
    void enable_fractional_index(std::uint8_t jitter) const;
    void disable_fractional_index() const;
    [[nodiscard]] bool is_fractional_index_enabled() const;

private:
    explicit TreeHandler(MaybeDetached<DetachedValue> inner) : inner_(std::move(inner)) {}
    [[nodiscard]] std::expected<void, KivoError> record(Transaction& txn, TreeID target,
                                                        std::optional<TreeID> stored_parent,
                                                        std::optional<FractionalIndex> position,
                                                        const TreeDiffItem& hint) const;
    MaybeDetached<DetachedValue> inner_;
};

} // namespace kivo
