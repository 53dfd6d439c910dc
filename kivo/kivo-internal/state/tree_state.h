#pragma once
// The state of a movable tree container.
//
// Every node ever placed in the container is kept in the node map, alive or
// deleted, with its parent, the position key its last placing operation
// carried and that operation's id. Alive nodes hang (through other nodes)
// under Root; deleted ones, with their subtrees, under the hidden Deleted
// root, so a later move brings a subtree back whole. Each parent's children
// are ordered by NodePosition (key bytes, then Lamport, then peer) in a
// NodeChildren list.
//
// Invariants: every node is listed exactly once in its parent's list under
// (its key or the default key, its last move's peer and Lamport); parent
// chains end at Root or Deleted without cycles; a Node(p) parent names a
// node of the map. Broken invariants are internal errors.
//
// Threads: none; the document state calls it under the document's lock.
// Position keys are shared, immutable and atomically counted.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-fractional-index/chacha_rng.h"
#include "kivo-fractional-index/fractional_index.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/state/state_types.h"
#include "kivo-internal/state/tree_delta.h"
#include "kivo-internal/state/tree_node_children.h"
#include "kivo-internal/state/tree_parent_id.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo {

struct TreeNodeEntry {
    TreeParentId parent;
    // As the last placing operation gave it; none for a delete.
    std::optional<FractionalIndex> position;
    IdFull last_move_op;
};

struct TreeNodeInfo {
    TreeID id;
    TreeParentId parent;
    FractionalIndex position; // the sort key (the default key when none is stored)
    std::size_t index = 0;
    IdFull last_move_op;
};

struct TreeNodeWithChildren {
    TreeID id;
    TreeParentId parent;
    FractionalIndex position;
    std::size_t index = 0;
    std::vector<TreeNodeWithChildren> children;
};

// What generate_position_at answers.
struct PositionGenResult {
    enum class Kind : std::uint8_t { Ok, Rearrange, NotEnabled };
    Kind kind = Kind::NotEnabled;
    std::optional<FractionalIndex> key;                        // Ok
    std::vector<std::pair<TreeID, FractionalIndex>> rearrange; // Rearrange: target first
};

// Used only while generation is disabled: 0 generate as if enabled with
// jitter 0, 1 answer NotEnabled, anything else the default key.
using MissingPositionPolicy = std::uint8_t;

class TreeState {
public:
    using Generator = ChaCha12Rng;

    // Empty; generation enabled with jitter 0 and a generator seeded with 0.
    TreeState(ContainerIdx idx, PeerID peer);
    [[nodiscard]] static TreeState new_state(ContainerIdx idx, PeerID peer) { return TreeState(idx, peer); }

    ContainerIdx idx;
    PeerID peer = 0;

    // ---- change ----
    // Creates or moves target under parent (Deleted deletes it). With the
    // check: a missing parent node or a cycle fails and nothing changes.
    [[nodiscard]] std::expected<void, KivoError> mov(TreeID target, TreeParentId parent, IdFull id,
                                                     std::optional<FractionalIndex> position,
                                                     bool with_check);

    // ---- lookups ----
    [[nodiscard]] std::optional<TreeParentId> parent(TreeID target) const;
    [[nodiscard]] bool is_parent(TreeID target, const TreeParentId& parent) const;
    [[nodiscard]] std::vector<TreeID> nodes() const;
    [[nodiscard]] bool is_empty() const;
    [[nodiscard]] std::optional<std::size_t> children_num(const TreeParentId& parent) const;
    [[nodiscard]] std::optional<std::vector<TreeID>> get_children(const TreeParentId& parent) const;
    [[nodiscard]] std::optional<ID> get_last_move_id(TreeID target) const;
    [[nodiscard]] std::optional<FractionalIndex> get_position(TreeID target) const;
    [[nodiscard]] std::optional<bool> is_node_deleted(TreeID target) const;
    [[nodiscard]] std::optional<std::size_t> get_index_by_tree_id(TreeID target) const;
    [[nodiscard]] std::optional<TreeID> get_id_by_index(const TreeParentId& parent, std::size_t index) const;
    [[nodiscard]] std::optional<std::size_t> get_index_by_position(const TreeParentId& parent,
                                                                   const NodePosition& pos) const;
    [[nodiscard]] bool is_ancestor_of(TreeID maybe_ancestor, const TreeParentId& node) const;
    [[nodiscard]] const TreeNodeEntry* entry(TreeID target) const;

    // ---- traversals ----
    [[nodiscard]] std::vector<TreeNodeInfo> bfs_all_alive_nodes_for_fast_snapshot() const;
    [[nodiscard]] std::vector<TreeNodeInfo> bfs_all_deleted_nodes_for_fast_snapshot() const;
    [[nodiscard]] std::vector<TreeNodeInfo> get_all_tree_nodes_under(const TreeParentId& parent) const;
    [[nodiscard]] std::vector<TreeNodeWithChildren>
    get_all_hierarchy_nodes_under(const TreeParentId& parent) const;

    // ---- position generation ----
    void enable_generate_fractional_index(std::uint8_t jitter);
    void disable_generate_fractional_index();
    [[nodiscard]] bool is_generation_enabled() const { return generation_.has_value(); }
    [[nodiscard]] PositionGenResult generate_position_at(TreeID target, const TreeParentId& parent,
                                                         std::size_t index, MissingPositionPolicy policy);
    void delete_position(const TreeParentId& parent, TreeID target);
    // As generate_position_at for a target already under `parent`, with
    // `index` counted among the other children; the state is left as it was.
    [[nodiscard]] PositionGenResult generate_position_among_others(TreeID target, const TreeParentId& parent,
                                                                   std::size_t index,
                                                                   MissingPositionPolicy policy);

    // ---- container-state operations ----
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    // A diff of another kind leaves the state untouched.
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] Diff to_diff(const DocRef& doc) const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID& id) const;
    [[nodiscard]] bool contains_child(const ContainerID& id) const;
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const;
    [[nodiscard]] bool is_state_empty() const { return nodes_.empty(); }
    [[nodiscard]] TreeState fork(const Configure& config) const;

    // ---- fast snapshot (tree_state_snapshot.cpp) ----
    void encode_snapshot_body(std::vector<std::uint8_t>& out) const;
    // A tree body has no value part: the wrapper never asks for one, and
    // asking is an internal error.
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body);
    // `value.value` is ignored; `value.rest` is the whole body. Bodies come
    // from other devices: anything malformed is a decode error.
    [[nodiscard]] static std::expected<TreeState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx);

private:
    struct Generation {
        std::uint8_t jitter = 0;
        Generator rng;
    };

    // The metadata map of a node.
    [[nodiscard]] static ContainerID meta_container(TreeID node);
    [[nodiscard]] std::optional<TreeID> node_of_meta(const ContainerID& id) const;
    [[nodiscard]] NodeChildren& children_of_mut(const TreeParentId& parent);
    [[nodiscard]] const NodeChildren* children_of(const TreeParentId& parent) const;
    void grouped_order(const TreeParentId& start, std::vector<TreeNodeInfo>& out) const;
    void remove_node(TreeID target);
    std::size_t index_for_event(TreeID target) const;
    void apply_item(const TreeDeltaItem& item, DiffMode mode, std::vector<TreeDiffItem>* events);
    friend class TreeSnapshotDecoder;

    std::optional<Generation> generation_;

    // A key between the bounds, as FractionalIndex::new_key (jitter 0) or
    // new_jittered makes it; for ordered bounds that they have none between,
    // a key strictly between made from the bounds' bytes. Generation must be
    // enabled when jitter is above 0.
    [[nodiscard]] std::optional<FractionalIndex>
    position_between(const FractionalIndex* lower, const FractionalIndex* upper, std::uint8_t jitter);
    // n ascending keys spread between the bounds, appended to out.
    [[nodiscard]] bool spread_positions(const FractionalIndex* lower, const FractionalIndex* upper,
                                        std::size_t n, std::uint8_t jitter,
                                        std::vector<FractionalIndex>& out);
    std::unordered_map<TreeID, TreeNodeEntry> nodes_;
    std::unordered_map<TreeParentId, NodeChildren> children_;
};

namespace tree_state {
// Replaces every "meta" of a tree value (as get_value gives it) by the
// deep value of that map container, recursively through "children".
void fill_deep_meta(KivoValue& list, const std::function<KivoValue(const ContainerID&)>& deep_value);
} // namespace tree_state

} // namespace kivo
