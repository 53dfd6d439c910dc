#pragma once

// A node of the op log's causal graph: one run of `len` consecutive
// operations of one peer, starting at counter `cnt` and Lamport `lamport`.
// Only the first operation depends on `deps`; each later one depends on the
// operation before it, and has Lamport time `lamport` + its offset.
//
// `AppDagNode` is a shared, reference-counted handle. Changes go through
// copy-on-write (`make_mut`): a holder of an older handle keeps seeing the
// values as they were. The one exception is the version vector cell `vv`,
// which is set at most once on the shared record, so every holder of that
// record sees it once the graph has computed it. Not thread-safe: the graph
// is used under the op log's lock.

#include "kivo-common/id.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kivo {

struct AppDagNodeInner {
    PeerID peer = 0;
    Counter cnt = 0;
    Lamport lamport = 0;
    Frontiers deps;
    // Everything causally before the run's first operation (the own peer up
    // to `cnt`), once the graph has computed it.
    std::optional<ImVersionVector> vv;
    // The run's last operation is a dependency of another node, or the run
    // was cut from a longer one; such a node is never extended.
    bool has_succ = false;
    std::uint64_t len = 0;

    // One past the last counter (saturating at the 32-bit limit).
    [[nodiscard]] Counter ctr_end() const;
    [[nodiscard]] Counter ctr_last() const { return Counter(ctr_end() - 1); }
    [[nodiscard]] ID id_start() const { return ID(peer, cnt); }
    [[nodiscard]] ID id_last() const { return ID(peer, ctr_last()); }
    [[nodiscard]] Lamport lamport_last() const { return Lamport(lamport + Lamport(len) - 1); }
    [[nodiscard]] Lamport lamport_end() const { return Lamport(lamport + Lamport(len)); }
    [[nodiscard]] bool contains_counter(Counter c) const {
        return cnt <= c && std::int64_t(c) < std::int64_t(cnt) + std::int64_t(len);
    }
    [[nodiscard]] bool contains_id(ID id) const { return id.peer == peer && contains_counter(id.counter); }
};

class AppDagNode {
public:
    explicit AppDagNode(AppDagNodeInner inner)
        : inner_(std::make_shared<AppDagNodeInner>(std::move(inner))) {}

    [[nodiscard]] const AppDagNodeInner& operator*() const { return *inner_; }
    [[nodiscard]] const AppDagNodeInner* operator->() const { return inner_.get(); }
    [[nodiscard]] std::uint64_t content_len() const { return inner_->len; }
    [[nodiscard]] bool same_record(const AppDagNode& other) const { return inner_ == other.inner_; }

    // The record for writing; copied first when another handle shares it.
    AppDagNodeInner& make_mut();
    // Sets the version vector cell on the shared record; a cell that is
    // already set stops (it is set at most once).
    void set_vv(ImVersionVector vv) const;

    // A new node for the operations [from, to) of this run. The caller
    // guarantees from <= to <= len. Counter and Lamport advance by `from`
    // (32-bit, wrapping); a slice that does not start the run depends only on
    // the operation just before it; a slice that stops short of the run's end
    // has a successor.
    [[nodiscard]] AppDagNode slice(std::uint64_t from, std::uint64_t to) const;

    // Whether `b` continues `a` as one run: a has no successor, same peer,
    // b starts where a ends in counters and Lamport times, and b depends on
    // exactly one id of that peer.
    [[nodiscard]] static bool is_mergable(const AppDagNode& a, const AppDagNode& b);
    // Appends b's run to this one (copy-on-write). b must depend on this
    // run's last operation; anything else stops.
    void merge(const AppDagNode& b);
    // Appends the node, or merges it into the list's last node when they
    // form one run.
    static void push_merging(std::vector<AppDagNode>& list, AppDagNode node);

private:
    std::shared_ptr<AppDagNodeInner> inner_;
};

std::ostream& operator<<(std::ostream& os, const AppDagNode& node);

} // namespace kivo
