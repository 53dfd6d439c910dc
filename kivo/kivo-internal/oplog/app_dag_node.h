#pragma once

// A node of the op log's causal graph: one run of `len` consecutive
// operations of one peer, starting at counter `cnt` and Lamport `lamport`.
// Nodes are shared, reference-counted records and are never changed once
// built; slicing makes a new record.

#include "kivo-common/id.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kivo {

struct AppDagNodeInner {
    PeerID peer = 0;
    Counter cnt = 0;
    Lamport lamport = 0;
    Frontiers deps;
    // The version vector at the run's start, when the graph has computed it.
    std::optional<ImVersionVector> vv;
    // Whether an operation follows the run's last one in the graph.
    bool has_succ = false;
    std::uint64_t len = 0;
};

class AppDagNode {
public:
    explicit AppDagNode(AppDagNodeInner inner)
        : inner_(std::make_shared<const AppDagNodeInner>(std::move(inner))) {}

    [[nodiscard]] const AppDagNodeInner& operator*() const { return *inner_; }
    [[nodiscard]] const AppDagNodeInner* operator->() const { return inner_.get(); }
    [[nodiscard]] std::uint64_t content_len() const { return inner_->len; }
    [[nodiscard]] bool same_record(const AppDagNode& other) const { return inner_ == other.inner_; }

    // A new node for the operations [from, to) of this run. The caller
    // guarantees from <= to <= len. Counter and Lamport advance by `from`
    // (32-bit, wrapping); a slice that does not start the run depends only on
    // the operation just before it; a slice that stops short of the run's end
    // has a successor.
    [[nodiscard]] AppDagNode slice(std::uint64_t from, std::uint64_t to) const;

private:
    std::shared_ptr<const AppDagNodeInner> inner_;
};

} // namespace kivo
