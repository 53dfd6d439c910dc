#pragma once

// AppDag: the causal graph of a document's history.
//
// It holds no operations: one node per run of one peer's operations, with
// the run's first counter, length, Lamport time and dependencies. It names
// versions (frontiers and version vectors, and converts between them),
// looks up which node holds an operation and its Lamport time, and walks
// the history (travel_ancestors; dag/find_shared_ancestor.h and
// dag/causal_iter.h).
//
// Invariants:
// - Per peer, the nodes in `map` are consecutive in counter and cover
//   exactly [unparsed_vv[peer], vv[peer]) less the open transaction's
//   operations; [shallow_since_vv[peer], unparsed_vv[peer]) lives only in
//   the change store and is loaded on demand, newest block first.
// - A dependency that lies in a loaded node is that node's last operation
//   (new changes and loading split nodes to keep this; a dependency on an
//   unloaded part waits in `unhandled_dep_points`).
// - A node's Lamport time is 1 + the largest Lamport time of its deps (0
//   without deps); its `vv`, once set, never changes.
// - `pending_txn_node` (the open local transaction) is never in `map` but
//   is counted in `vv` and `frontiers` already.
//
// Threads: used under the op log's lock, one thread at a time. Lookups that
// only read still load nodes, so `map`, `unparsed_vv` and
// `unhandled_dep_points` have their own mutexes, taken in that order; none
// is held while the change store is asked for nodes.
//
// Broken preconditions (a change that does not continue its peer's
// counters, a store that cannot supply promised nodes) stop the call with
// an internal error: the caller broke the graph's rules.

#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-internal/change.h"
#include "kivo-internal/oplog/app_dag_node.h"
#include "kivo-internal/oplog/dag_node_source.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

// cmp_frontiers was given a version that the document does not hold.
struct FrontiersNotIncluded {
    [[nodiscard]] std::string to_string() const { return "The given Frontiers are not included by the doc"; }
    friend bool operator==(const FrontiersNotIncluded&, const FrontiersNotIncluded&) = default;
};

// The start of the kept history of a shallow document.
struct ShallowStart {
    VersionVector vv;
    Frontiers frontiers;
};

class AppDag {
public:
    // An empty graph reading unloaded nodes from `change_store` (none: a
    // graph that never loads, as for a document built only by commits).
    explicit AppDag(std::shared_ptr<const DagNodeSource> change_store = nullptr);

    AppDag(const AppDag&) = delete;
    AppDag& operator=(const AppDag&) = delete;

    void set_change_store(std::shared_ptr<const DagNodeSource> change_store) {
        change_store_ = std::move(change_store);
    }

    // ---- Versions -----------------------------------------------------------
    [[nodiscard]] const Frontiers& frontiers() const { return frontiers_; }
    [[nodiscard]] const VersionVector& vv() const { return vv_; }
    [[nodiscard]] const Frontiers& shallow_since_frontiers() const { return shallow_since_frontiers_; }
    [[nodiscard]] const ImVersionVector& shallow_since_vv() const { return shallow_since_vv_; }
    [[nodiscard]] const Frontiers& shallow_root_frontiers_deps() const {
        return shallow_root_frontiers_deps_;
    }
    [[nodiscard]] bool is_shallow() const { return !shallow_since_vv_.empty(); }
    [[nodiscard]] VersionVector unparsed_vv() const;
    [[nodiscard]] std::set<ID> unhandled_dep_points() const;

    // After importing a whole store: every node stays in the change store.
    // The graph must be empty. `start`: the kept history's start of a
    // shallow document: one id that starts a change, or none. A start that
    // is not one (it comes from imported bytes) is a decode error.
    [[nodiscard]] std::expected<void, KivoError> set_loaded_version(const VersionVector& vv,
                                                                    const Frontiers& frontiers,
                                                                    const std::optional<ShallowStart>& start);

    // ---- Growth -------------------------------------------------------------
    // Adds a change whose deps are all known and whose Lamport time is set.
    // `from_txn`: the change is the open local transaction being committed.
    void handle_new_change(const Change& change, bool from_txn);
    // A run of local operations of the open transaction.
    void record_pending_local_ops(const Frontiers& deps, PeerID peer, Counter counter, Lamport lamport,
                                  std::uint64_t len);
    [[nodiscard]] std::optional<AppDagNode> pending_txn_node() const { return pending_txn_node_; }

    // ---- Lookups --------------------------------------------------------------
    [[nodiscard]] Lamport next_lamport_of_frontiers(const Frontiers& frontiers) const;
    [[nodiscard]] bool has_ops_of_peer(PeerID peer) const { return vv_.get_or_zero(peer) != 0; }
    // The node holding the id (loading it when needed), or the pending node.
    [[nodiscard]] std::optional<AppDagNode> get(ID id) const;
    [[nodiscard]] bool contains(ID id) const { return vv_.get_or_zero(id.peer) > id.counter; }
    [[nodiscard]] std::optional<Lamport> get_lamport(ID id) const;
    // The Lamport time a change with these deps gets; none when a dep is
    // unknown.
    [[nodiscard]] std::optional<Lamport> get_change_lamport_from_deps(const Frontiers& deps) const;
    // Raises the change's Lamport time above each dependency; fails on the
    // first unknown dependency (FrontiersNotFound naming it).
    [[nodiscard]] std::expected<void, KivoError> complete_change_lamport(Change& change) const;
    [[nodiscard]] Frontiers op_deps(ID id) const;
    [[nodiscard]] std::size_t total_parsed_dag_node() const;

    // ---- Lazy loading ---------------------------------------------------------
    // Makes sure the node holding (peer, counter) is in `map`, loading the
    // peer's blocks newest first.
    void load_node_containing(PeerID peer, Counter counter) const;
    // Puts one block's node list into `map`.
    void install_loaded_nodes(std::vector<AppDagNode> nodes, PeerID peer) const;

    // ---- Version vectors and conversions ------------------------------------
    [[nodiscard]] ImVersionVector ensure_vv_for(const AppDagNode& target) const;
    [[nodiscard]] std::optional<ImVersionVector> get_vv(ID id) const;
    [[nodiscard]] std::optional<VersionVector> frontiers_to_vv(const Frontiers& frontiers) const;
    [[nodiscard]] Frontiers vv_to_frontiers(const VersionVector& vv) const;
    [[nodiscard]] Frontiers im_vv_to_frontiers(const ImVersionVector& vv) const;
    [[nodiscard]] std::optional<VvOrdering> cmp_version(ID a, ID b) const;
    [[nodiscard]] std::expected<std::optional<VvOrdering>, FrontiersNotIncluded>
    cmp_frontiers(const Frontiers& a, const Frontiers& b) const;
    // The graph's own frontiers against `other`; Less means `other` is not
    // contained in this graph.
    [[nodiscard]] VvOrdering cmp_with_frontiers(const Frontiers& other) const;
    [[nodiscard]] bool is_in_trimmed_history(const Frontiers& frontiers) const;
    [[nodiscard]] bool has_version(const Frontiers& frontiers) const;

    // ---- Traversal --------------------------------------------------------------
    // Visits the nodes in the causal past of id (the whole node holding it
    // first), latest last-Lamport first, each once, until visit says stop.
    void travel_ancestors(ID id, const std::function<bool(const AppDagNode&)>& visit) const;

    // Loads every node, then checks every invariant; stops at the first
    // violation. Run with no open transaction.
    void check_dag_correctness() const;

    // Shape of the loaded nodes, one "peer:cnt+len" per node, for tests.
    [[nodiscard]] std::string debug_dump() const;

private:
    template <typename V>
    Frontiers vv_to_frontiers_impl(const V& vv) const;
    // The entry with the greatest key not above id, under a held map lock.
    static const AppDagNode* floor_node(const std::map<ID, AppDagNode>& map, ID id);
    // Splits the node holding a dependency so the dependency ends a node,
    // or marks the node as having a successor; under the held map lock.
    // False when no loaded node holds it.
    static bool mark_dep_end(std::map<ID, AppDagNode>& map, ID dep);

    std::shared_ptr<const DagNodeSource> change_store_;
    mutable std::mutex map_mutex_;
    mutable std::map<ID, AppDagNode> map_; // guarded by map_mutex_
    Frontiers frontiers_;
    VersionVector vv_;
    Frontiers shallow_since_frontiers_;
    Frontiers shallow_root_frontiers_deps_;
    ImVersionVector shallow_since_vv_;
    mutable std::mutex unparsed_mutex_;
    mutable VersionVector unparsed_vv_; // guarded by unparsed_mutex_
    mutable std::mutex unhandled_mutex_;
    mutable std::set<ID> unhandled_dep_points_; // guarded by unhandled_mutex_
    std::optional<AppDagNode> pending_txn_node_;
};

// Removes the ids in the causal past of another id of the frontiers (two
// or more ids); fails when an id has no Lamport time in the graph.
[[nodiscard]] std::expected<void, KivoError> shrink_frontiers(Frontiers& frontiers, const AppDag& dag);

namespace dag {
// For each dependency in order, while `ends` is not empty: removes the
// entry of the dependency's peer when the dependency reaches its end - 1.
void remove_included_frontiers(VersionVector& ends, std::span<const ID> deps);
} // namespace dag

} // namespace kivo
