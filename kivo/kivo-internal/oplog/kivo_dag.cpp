#include "kivo-internal/oplog/kivo_dag.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/oplog/pending_node.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <sstream>

namespace kivo {

namespace {

Counter saturating_counter(std::int64_t v) {
    return Counter(std::clamp<std::int64_t>(v, std::numeric_limits<Counter>::min(),
                                            std::numeric_limits<Counter>::max()));
}

template <typename A, typename B>
void assert_eq(const A& left, const B& right, const std::string& what = {}) {
    if (!(left == right)) {
        std::ostringstream os;
        os << "check failed";
        if (!what.empty()) {
            os << ": " << what;
        }
        os << ": " << left << " != " << right;
        panic(os.str());
    }
}

} // namespace

AppDag::AppDag(std::shared_ptr<const DagNodeSource> change_store) : change_store_(std::move(change_store)) {}

VersionVector AppDag::unparsed_vv() const {
    std::lock_guard lock(unparsed_mutex_);
    return unparsed_vv_;
}

std::set<ID> AppDag::unhandled_dep_points() const {
    std::lock_guard lock(unhandled_mutex_);
    return unhandled_dep_points_;
}

const AppDagNode* AppDag::floor_node(const std::map<ID, AppDagNode>& map, ID id) {
    auto it = map.upper_bound(id);
    if (it == map.begin()) {
        return nullptr;
    }
    return &std::prev(it)->second;
}

bool AppDag::mark_dep_end(std::map<ID, AppDagNode>& map, ID dep) {
    auto it = map.upper_bound(dep);
    if (it == map.begin()) {
        return false;
    }
    --it;
    AppDagNode& node = it->second;
    if (!node->contains_id(dep)) {
        return false;
    }
    if (dep.counter == node->ctr_last()) {
        if (!node->has_succ) {
            node.make_mut().has_succ = true;
        }
        return true;
    }
    const std::uint64_t head_len = std::uint64_t(std::int64_t(dep.counter) - node->cnt + 1);
    AppDagNode tail = node.slice(head_len, node->len);
    node.make_mut().len = head_len;
    const ID key = tail->id_start();
    map.insert_or_assign(key, std::move(tail));
    return true;
}

std::expected<void, KivoError> AppDag::set_loaded_version(const VersionVector& vv, const Frontiers& frontiers,
                                                          const std::optional<ShallowStart>& start) {
    {
        std::lock_guard lock(map_mutex_);
        if (!map_.empty() || pending_txn_node_) {
            panic("set_loaded_version on a graph that already holds nodes");
        }
    }
    {
        std::lock_guard lock(unparsed_mutex_);
        unparsed_vv_ = vv;
    }
    vv_ = vv;
    frontiers_ = frontiers;
    if (!start) {
        return {};
    }
    if (start->frontiers.size() > 1) {
        return std::unexpected(KivoError(KivoError::DecodeError{"The shallow start has more than one id"}));
    }
    if (auto id = start->frontiers.as_single()) {
        auto node = get(*id);
        if (!node || (*node)->cnt != id->counter) {
            return std::unexpected(KivoError(
                KivoError::DecodeError{"The shallow start " + id->to_string() + " starts no change"}));
        }
        shallow_root_frontiers_deps_ = (*node)->deps;
    }
    shallow_since_frontiers_ = start->frontiers;
    shallow_since_vv_ = start->vv.to_im_vv();
    return {};
}

void AppDag::handle_new_change(const Change& change, bool from_txn) {
    const PeerID peer = change.id.peer;
    const std::uint64_t n = change.atom_len();
    const Counter last = saturating_counter(std::int64_t(change.id.counter) + std::int64_t(n) - 1);
    if (from_txn) {
        if (!pending_txn_node_) {
            panic_missing("pending node of the open transaction");
        }
        pending_txn_node_.reset();
        assert_eq(std::int64_t(vv_.get_or_zero(peer)), std::int64_t(change.id.counter) + std::int64_t(n));
    } else {
        if (pending_txn_node_) {
            panic("a remote change arrived while a local transaction is open");
        }
        assert_eq(vv_.get_or_zero(peer), change.id.counter);
        frontiers_.update_frontiers_on_new_change(ID(peer, last), change.deps);
        vv_.insert(peer, Counter(last + 1));
    }
    if (n == 0) {
        return;
    }

    if (change.deps.size() == 1 && change.deps.ids()[0].peer == peer) {
        // The peer's newest node must be loaded before it can be extended.
        load_node_containing(peer, change.deps.ids()[0].counter);
        std::lock_guard lock(map_mutex_);
        auto it = map_.upper_bound(ID(peer, std::numeric_limits<Counter>::max()));
        if (it == map_.begin()) {
            panic_missing("loaded node of the change's own peer");
        }
        AppDagNode& node = std::prev(it)->second;
        if (!node->has_succ) {
            assert_eq(node->peer, peer, "peer id is not the same");
            assert_eq(std::int64_t(node->cnt) + std::int64_t(node->len), std::int64_t(change.id.counter),
                      "counter is not continuous");
            assert_eq(std::uint64_t(node->lamport) + node->len, std::uint64_t(change.lamport),
                      "lamport is not continuous");
            AppDagNodeInner& inner = node.make_mut();
            inner.len = std::uint64_t(std::int64_t(change.id.counter) - inner.cnt) + n;
            inner.has_succ = false;
            return;
        }
    }

    std::lock_guard lock(map_mutex_);
    map_.insert_or_assign(change.id, AppDagNode(AppDagNodeInner{peer, change.id.counter, change.lamport,
                                                                change.deps, std::nullopt, false, n}));
    for (const ID& dep : change.deps.ids()) {
        if (dep.peer == peer) {
            continue;
        }
        if (!mark_dep_end(map_, dep)) {
            std::lock_guard dep_lock(unhandled_mutex_);
            unhandled_dep_points_.insert(dep);
        }
    }
}

void AppDag::record_pending_local_ops(const Frontiers& deps, PeerID peer, Counter counter, Lamport lamport,
                                      std::uint64_t len) {
    const Counter last = saturating_counter(std::int64_t(counter) + std::int64_t(len) - 1);
    vv_.insert(peer, Counter(last + 1));
    frontiers_.update_frontiers_on_new_change(ID(peer, last), deps);
    if (pending_txn_node_) {
        const AppDagNodeInner& p = **pending_txn_node_;
        if (p.peer != peer || std::int64_t(p.cnt) + std::int64_t(p.len) != counter || deps.size() != 1 ||
            deps.ids()[0].peer != peer) {
            panic("a local run does not continue the open transaction's node");
        }
        pending_txn_node_->make_mut().len += len;
        return;
    }
    pending_txn_node_ = AppDagNode(AppDagNodeInner{peer, counter, lamport, deps, std::nullopt, false, len});
}

Lamport AppDag::next_lamport_of_frontiers(const Frontiers& frontiers) const {
    Lamport out = 0;
    for (const ID& id : frontiers.ids()) {
        auto node = get(id);
        if (!node || (*node)->cnt > id.counter) {
            panic_unreachable();
        }
        out = std::max(out, Lamport((*node)->lamport + Lamport(id.counter - (*node)->cnt) + 1));
    }
    return out;
}

std::optional<AppDagNode> AppDag::get(ID id) const {
    load_node_containing(id.peer, id.counter);
    {
        std::lock_guard lock(map_mutex_);
        if (const AppDagNode* node = floor_node(map_, id); node && (*node)->contains_id(id)) {
            return *node;
        }
    }
    if (pending_txn_node_ && (*pending_txn_node_)->peer == id.peer &&
        (*pending_txn_node_)->cnt <= id.counter) {
        if (!(*pending_txn_node_)->contains_counter(id.counter)) {
            panic("assertion failed: the id " + id.to_string() + " lies beyond the open transaction");
        }
        return pending_txn_node_;
    }
    return std::nullopt;
}

std::optional<Lamport> AppDag::get_lamport(ID id) const {
    auto node = get(id);
    if (!node) {
        return std::nullopt;
    }
    if ((*node)->cnt > id.counter) {
        panic("assertion failed: node.cnt <= id.counter");
    }
    if (!(*node)->contains_counter(id.counter)) {
        return std::nullopt;
    }
    return Lamport((*node)->lamport + Lamport(id.counter - (*node)->cnt));
}

std::optional<Lamport> AppDag::get_change_lamport_from_deps(const Frontiers& deps) const {
    Lamport out = 0;
    for (const ID& dep : deps.ids()) {
        auto lamport = get_lamport(dep);
        if (!lamport) {
            return std::nullopt;
        }
        out = std::max(out, Lamport(*lamport + 1));
    }
    return out;
}

std::expected<void, KivoError> AppDag::complete_change_lamport(Change& change) const {
    for (const ID& dep : change.deps.ids()) {
        auto lamport = get_lamport(dep);
        if (!lamport) {
            return std::unexpected(KivoError(KivoError::FrontiersNotFound{dep}));
        }
        change.lamport = std::max(change.lamport, Lamport(*lamport + 1));
    }
    return {};
}

Frontiers AppDag::op_deps(ID id) const {
    auto node = get(id);
    if (!node) {
        return Frontiers();
    }
    if ((*node)->cnt == id.counter) {
        return (*node)->deps;
    }
    return Frontiers(ID(id.peer, id.counter - 1));
}

std::size_t AppDag::total_parsed_dag_node() const {
    std::lock_guard lock(map_mutex_);
    return map_.size();
}

void AppDag::load_node_containing(PeerID peer, Counter counter) const {
    if (!shallow_since_vv_.empty() && counter < shallow_since_vv_.get_or_zero(peer)) {
        return;
    }
    for (;;) {
        Counter unparsed = 0;
        {
            std::lock_guard lock(unparsed_mutex_);
            unparsed = unparsed_vv_.get_or_zero(peer);
        }
        if (counter >= unparsed) {
            return;
        }
        const ID newest(peer, unparsed - 1);
        std::optional<std::vector<AppDagNode>> nodes;
        if (change_store_) {
            nodes = change_store_->get_dag_nodes_that_contains(newest);
        }
        if (!nodes || nodes->empty()) {
            panic("unparsed vv don't match with change store. Id:" + newest.to_string() +
                  " is not in change store");
        }
        install_loaded_nodes(std::move(*nodes), peer);
    }
}

void AppDag::install_loaded_nodes(std::vector<AppDagNode> nodes, PeerID peer) const {
    if (nodes.empty()) {
        panic("no loaded DAG nodes to install");
    }
    std::lock_guard map_lock(map_mutex_);
    std::vector<ID> foreign_deps;
    {
        std::lock_guard unparsed_lock(unparsed_mutex_);
        auto entry = unparsed_vv_.get(peer);
        if (!entry) {
            panic_missing("unparsed version entry of the peer");
        }
        const Counter e = *entry;
        const AppDagNodeInner& first = *nodes.front();
        const AppDagNodeInner& last = *nodes.back();
        // The list must reach the loaded boundary and start below it, or the
        // boundary would not move and loading would never end.
        if (std::int64_t(last.cnt) + std::int64_t(last.len) < e || first.cnt >= e) {
            panic("unparsed vv don't match with change store. Id:" + ID(peer, e - 1).to_string() +
                  " is not in change store");
        }
        std::lock_guard dep_lock(unhandled_mutex_);
        for (AppDagNode node : nodes) {
            if (node->peer != peer) {
                panic("a loaded block holds nodes of another peer");
            }
            if (node->cnt >= e) {
                break;
            }
            if (std::int64_t(node->cnt) + std::int64_t(node->len) > e) {
                node = node.slice(0, std::uint64_t(e - node->cnt));
            }
            for (const ID& dep : node->deps.ids()) {
                if (dep.peer != peer) {
                    foreign_deps.push_back(dep);
                }
            }
            const Counter cnt = node->cnt;
            const std::int64_t end = std::int64_t(cnt) + std::int64_t(node->len);
            std::vector<std::uint64_t> offsets;
            for (auto it = unhandled_dep_points_.lower_bound(ID(peer, cnt));
                 it != unhandled_dep_points_.end() && it->peer == peer && it->counter < end; ++it) {
                offsets.push_back(std::uint64_t(std::int64_t(it->counter) - cnt + 1));
            }
            if (offsets.empty()) {
                map_.insert_or_assign(node->id_start(), node);
                continue;
            }
            std::uint64_t from = 0;
            for (std::uint64_t offset : offsets) {
                AppDagNode piece = node.slice(from, offset);
                piece.make_mut().has_succ = true;
                map_.insert_or_assign(piece->id_start(), piece);
                from = offset;
            }
            if (from < node->len) {
                AppDagNode rest = node.slice(from, node->len);
                map_.insert_or_assign(rest->id_start(), rest);
            }
            for (std::uint64_t offset : offsets) {
                unhandled_dep_points_.erase(ID(peer, Counter(std::int64_t(cnt) + std::int64_t(offset) - 1)));
            }
        }
        if (first.cnt == 0) {
            unparsed_vv_.remove(peer);
        } else {
            unparsed_vv_.insert(peer, first.cnt);
        }
    }
    for (const ID& dep : foreign_deps) {
        if (!mark_dep_end(map_, dep)) {
            std::lock_guard dep_lock(unhandled_mutex_);
            unhandled_dep_points_.insert(dep);
        }
    }
}

void AppDag::travel_ancestors(ID id, const std::function<bool(const AppDagNode&)>& visit) const {
    auto start = get(id);
    if (!start) {
        panic_missing("DAG node to start the ancestor walk");
    }
    std::priority_queue<PendingNode> heap;
    std::set<ID> visited;
    visited.insert((*start)->id_start());
    heap.push(PendingNode{*start});
    while (!heap.empty()) {
        AppDagNode node = heap.top().node;
        heap.pop();
        if (visit(node)) {
            return;
        }
        for (const ID& dep : node->deps.ids()) {
            auto dep_node = get(dep);
            if (!dep_node) {
                continue;
            }
            if (visited.insert((*dep_node)->id_start()).second) {
                heap.push(PendingNode{*dep_node});
            }
        }
    }
}

std::string AppDag::debug_dump() const {
    std::lock_guard lock(map_mutex_);
    std::ostringstream os;
    bool first = true;
    for (const auto& [key, node] : map_) {
        os << (first ? "" : " ") << node->peer << ":" << node->cnt << "+" << node->len
           << (node->has_succ ? "s" : "");
        first = false;
    }
    return os.str();
}

namespace dag {

void remove_included_frontiers(VersionVector& ends, std::span<const ID> deps) {
    for (const ID& dep : deps) {
        if (ends.empty()) {
            return;
        }
        if (auto end = ends.get(dep.peer); end && *end > 0 && dep.counter >= *end - 1) {
            ends.remove(dep.peer);
        }
    }
}

} // namespace dag

} // namespace kivo
