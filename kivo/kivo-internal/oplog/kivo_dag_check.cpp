// The causal graph's self-check: load everything, then verify contiguity,
// that dependencies end nodes, Lamport times, version vectors and
// frontiers. Every violation stops with an assertion message.

#include "kivo-internal/oplog/kivo_dag.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace kivo {

namespace {

std::ostream& operator<<(std::ostream& os, const std::set<ID>& ids) {
    os << "{";
    bool first = true;
    for (const ID& id : ids) {
        os << (first ? "" : ", ") << id;
        first = false;
    }
    return os << "}";
}

template <typename A, typename B>
void check_eq(const A& left, const B& right, const char* what) {
    if (!(left == right)) {
        std::ostringstream os;
        os << "check failed: " << what << ": " << left << " != " << right;
        panic(os.str());
    }
}

} // namespace

void AppDag::check_dag_correctness() const {
    // 1. Load every peer down to the start of its kept history.
    for (const auto& [peer, end] : unparsed_vv()) {
        Counter u = end;
        const Counter s = shallow_since_vv_.get_or_zero(peer);
        while (u > 0 && s < u) {
            load_node_containing(peer, u - 1);
            u = unparsed_vv().get_or_zero(peer);
        }
    }
    {
        std::lock_guard lock(unparsed_mutex_);
        unparsed_vv_.clear();
    }

    const auto in_trimmed = [this](const ID& d) {
        return !shallow_since_vv_.empty() && d.counter < shallow_since_vv_.get_or_zero(d.peer);
    };

    std::map<ID, AppDagNode> copy;
    {
        std::lock_guard lock(map_mutex_);
        // 2. Per peer the nodes are consecutive from the kept history's start.
        std::optional<PeerID> prev_peer;
        std::int64_t prev_end = 0;
        for (const auto& [key, node] : map_) {
            if (prev_peer == key.peer) {
                if (key.counter != prev_end) {
                    panic("the nodes of peer " + std::to_string(key.peer) + " are not continuous at " +
                          key.to_string());
                }
            } else {
                check_eq(key.counter, shallow_since_vv_.get_or_zero(key.peer), "the first node of a peer");
            }
            prev_peer = key.peer;
            prev_end = std::min<std::int64_t>(std::int64_t(key.counter) + std::int64_t(node->len),
                                              std::numeric_limits<Counter>::max());
        }

        // 3. A dependency inside a node is that node's last operation.
        for (const auto& [key, node] : map_) {
            for (const ID& d : node->deps.ids()) {
                const AppDagNode* target = floor_node(map_, d);
                if (target == nullptr) {
                    continue;
                }
                auto it = std::prev(map_.upper_bound(d));
                check_eq(it->first, (*target)->id_start(), "the key of the node holding a dependency");
                if ((*target)->contains_id(d)) {
                    check_eq(d, (*target)->id_last(), "a dependency ends its node");
                }
            }
        }

        // 4. Lamport times follow the dependencies.
        for (const auto& [key, node] : map_) {
            const auto& deps = node->deps.ids();
            if (std::any_of(deps.begin(), deps.end(), in_trimmed)) {
                continue;
            }
            std::uint64_t m = 0;
            for (const ID& d : deps) {
                const AppDagNode* target = floor_node(map_, d);
                if (target == nullptr) {
                    panic_missing("DAG node of a dependency");
                }
                m = std::max<std::uint64_t>(m, Lamport((*target)->lamport + Lamport((*target)->len)));
            }
            check_eq(m, std::uint64_t(node->lamport), "the Lamport time of a node");
        }
        copy = map_;
    }

    // 5. Version vectors, on a copy so that lookups can take the map lock.
    for (const auto& [key, node] : copy) {
        const ImVersionVector vv1 = ensure_vv_for(node);
        ImVersionVector vv2;
        bool skip = false;
        for (const ID& d : node->deps.ids()) {
            if (in_trimmed(d)) {
                skip = true;
                break;
            }
            const AppDagNode* target = floor_node(copy, d);
            if (target == nullptr) {
                panic_missing("DAG node of a dependency");
            }
            vv2.merge(ensure_vv_for(*target));
            vv2.extend_to_include_end_id(d.peer, Counter(d.counter + 1));
        }
        if (!skip) {
            check_eq(vv1, vv2, "the version vector of a node");
        }
    }

    // 6. The frontiers are the node ends nothing depends on.
    std::lock_guard lock(map_mutex_);
    std::set<ID> ends;
    for (const auto& [key, node] : map_) {
        ends.insert(node->id_last());
    }
    for (const auto& [key, node] : map_) {
        for (const ID& d : node->deps.ids()) {
            ends.erase(d);
        }
    }
    const std::set<ID> expected(frontiers_.begin(), frontiers_.end());
    check_eq(ends, expected, "the frontiers");
}

} // namespace kivo
