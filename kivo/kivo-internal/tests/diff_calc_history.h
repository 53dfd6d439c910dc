#pragma once
// Multi-peer histories built straight into an op log for the diff
// calculators' tests: each peer commits on its own view of the history
// and now and then merges another peer's view. Every committed op is kept
// with its id and Lamport time, so that a test can work out what a
// container holds at any version without the engine.

#include "kivo-internal/change.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/version.h"

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kivo::test {

struct HistoryVersion {
    VersionVector vv;
    Frontiers frontiers;
};

struct CommittedOp {
    ID id;
    Lamport lamport = 0;
    Op op;
};

class OpLogHistory {
public:
    OpLog oplog;
    std::map<PeerID, VersionVector> views;
    std::vector<CommittedOp> ops;

    ContainerIdx root(const std::string& name, ContainerType type) {
        const ContainerIdx idx = oplog.arena().register_container(ContainerID::new_root(name, type));
        oplog.arena().set_parent(idx, std::nullopt);
        return idx;
    }

    // One change of the peer on its view; the contents get consecutive
    // counters. Gives the id of the change's first op.
    ID commit(PeerID peer, std::vector<std::pair<ContainerIdx, InnerContent>> contents) {
        VersionVector& view = views[peer];
        const Frontiers deps = oplog.dag().vv_to_frontiers(view);
        Change change;
        const Counter first = oplog.vv().get_or_zero(peer);
        change.id = ID(peer, first);
        change.lamport = oplog.dag().next_lamport_of_frontiers(deps);
        change.deps = deps;
        // Far apart in time, so the store keeps the changes apart.
        change.timestamp = std::int64_t(ops.size()) * 100'000;
        Counter counter = first;
        for (auto& [container, content] : contents) {
            Op op{counter, container, std::move(content)};
            const Counter len = Counter(op.atom_len());
            ops.push_back(
                CommittedOp{ID(peer, counter), Lamport(change.lamport + Lamport(counter - first)), op});
            change.ops.push(std::move(op));
            counter = Counter(counter + len);
        }
        oplog.insert_new_change(std::move(change), false);
        view.extend_to_include_end_id(peer, counter);
        return ID(peer, first);
    }

    void merge_view(PeerID into, PeerID from) { views[into].merge(views[from]); }

    [[nodiscard]] HistoryVersion version_of(PeerID peer) {
        return HistoryVersion{views[peer], oplog.dag().vv_to_frontiers(views[peer])};
    }
    [[nodiscard]] HistoryVersion latest() const { return HistoryVersion{oplog.vv(), oplog.frontiers()}; }

    // The ops a version holds, in commit order.
    [[nodiscard]] std::vector<const CommittedOp*> ops_at(const VersionVector& vv) const {
        std::vector<const CommittedOp*> out;
        for (const CommittedOp& op : ops) {
            if (vv.includes_id(op.id)) {
                out.push_back(&op);
            }
        }
        return out;
    }
};

inline std::vector<ContainerDiffResult> diff_between(DiffCalculator& calc, const OpLog& oplog,
                                                     const HistoryVersion& a, const HistoryVersion& b) {
    return calc.calc_diff_internal(oplog, a.vv, a.frontiers, b.vv, b.frontiers).first;
}

} // namespace kivo::test
