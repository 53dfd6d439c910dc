#pragma once
// Random multi-peer histories for the causal graph's tests, with a model
// of every operation's causal past to check the graph against.

#include "kivo-internal/change.h"
#include "kivo-internal/oplog/app_dag_node.h"
#include "kivo-internal/oplog/dag_node_source.h"
#include "kivo-internal/version.h"

#include <map>
#include <random>
#include <vector>

namespace kivo::test {

inline Change make_change(PeerID peer, Counter counter, Lamport lamport, Frontiers deps, std::uint32_t len) {
    Change c;
    c.id = ID(peer, counter);
    c.lamport = lamport;
    c.deps = std::move(deps);
    c.ops.push(Op{counter, ContainerIdx::from_index_and_type(0, ContainerType::List),
                  InnerContent{InnerListOp{InnerListOp::Insert{SliceRange{0, len}, 0}}}});
    return c;
}

// Each peer edits its own view and now and then merges another's view.
struct History {
    std::vector<Change> changes;       // in causal order
    std::map<ID, VersionVector> op_vv; // inclusive causal past of each op
    std::map<ID, Lamport> op_lamport;
    std::vector<VersionVector> views;

    VersionVector vv_of(ID id) const { return op_vv.at(id); }

    // The latest operations of a view: per peer its last op, less those in
    // the past of another.
    Frontiers frontiers_of(const VersionVector& view) const {
        std::vector<ID> cands;
        for (const auto& [p, c] : view) {
            if (c > 0) {
                cands.emplace_back(p, c - 1);
            }
        }
        std::vector<ID> out;
        for (const ID& a : cands) {
            bool covered = false;
            for (const ID& b : cands) {
                if (a != b && vv_of(b).get_or_zero(a.peer) > a.counter) {
                    covered = true;
                }
            }
            if (!covered) {
                out.push_back(a);
            }
        }
        return Frontiers(out);
    }

    static History random(std::mt19937& rng, int peers, int steps) {
        History h;
        h.views.resize(std::size_t(peers));
        for (int s = 0; s < steps; ++s) {
            const PeerID p = rng() % std::uint32_t(peers);
            VersionVector& view = h.views[p];
            if (rng() % 3 == 0) {
                view.merge(h.views[rng() % std::uint32_t(peers)]);
            }
            const Frontiers deps = h.frontiers_of(view);
            Lamport lamport = 0;
            VersionVector base;
            for (const ID& d : deps) {
                lamport = std::max(lamport, Lamport(h.op_lamport.at(d) + 1));
                base.merge(h.vv_of(d));
            }
            const Counter counter = view.get_or_zero(p);
            const std::uint32_t len = 1 + rng() % 3;
            h.changes.push_back(make_change(p, counter, lamport, deps, len));
            for (std::uint32_t k = 0; k < len; ++k) {
                VersionVector v = base;
                v.insert(p, Counter(counter + k + 1));
                h.op_vv[ID(p, Counter(counter + k))] = v;
                h.op_lamport[ID(p, Counter(counter + k))] = lamport + k;
            }
            view.insert(p, Counter(counter + len));
        }
        return h;
    }

    VersionVector total() const {
        VersionVector v;
        for (const auto& view : views) {
            v.merge(view);
        }
        return v;
    }
};

// The change store as the graph sees it: per peer, blocks of a few changes,
// each block's nodes merged as the store builds them.
class FakeNodeStore final : public DagNodeSource {
public:
    FakeNodeStore(const std::vector<Change>& changes, std::mt19937& rng) {
        std::map<PeerID, std::vector<const Change*>> per_peer;
        for (const Change& c : changes) {
            per_peer[c.id.peer].push_back(&c);
        }
        for (auto& [peer, list] : per_peer) {
            std::size_t i = 0;
            while (i < list.size()) {
                const std::size_t n = std::min<std::size_t>(list.size() - i, 1 + rng() % 3);
                std::vector<AppDagNode> nodes;
                for (std::size_t k = i; k < i + n; ++k) {
                    const Change& c = *list[k];
                    AppDagNode::push_merging(
                        nodes, AppDagNode(AppDagNodeInner{c.id.peer, c.id.counter, c.lamport, c.deps,
                                                          std::nullopt, false, c.atom_len()}));
                }
                blocks_[peer].push_back(std::move(nodes));
                i += n;
            }
        }
    }

    std::optional<std::vector<AppDagNode>> get_dag_nodes_that_contains(ID id) const override {
        ++calls;
        auto it = blocks_.find(id.peer);
        if (it == blocks_.end()) {
            return std::nullopt;
        }
        for (const auto& nodes : it->second) {
            if (nodes.front()->cnt <= id.counter && id.counter < nodes.back()->ctr_end()) {
                // Fresh records: the graph may change what it receives.
                std::vector<AppDagNode> copy;
                for (const AppDagNode& n : nodes) {
                    copy.push_back(n.slice(0, n->len));
                }
                return copy;
            }
        }
        return std::nullopt;
    }

    mutable int calls = 0;

private:
    std::map<PeerID, std::vector<std::vector<AppDagNode>>> blocks_;
};

} // namespace kivo::test
