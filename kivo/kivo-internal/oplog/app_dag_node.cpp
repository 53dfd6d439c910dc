#include "kivo-internal/oplog/app_dag_node.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>

namespace kivo {

namespace {

Counter wrapping_add(Counter c, std::uint64_t n) {
    return Counter(std::uint32_t(c) + std::uint32_t(n));
}

Counter saturating_node_add(Counter c, std::uint64_t n) {
    const __int128 sum = __int128(c) + __int128(n);
    return Counter(
        std::clamp<__int128>(sum, std::numeric_limits<Counter>::min(), std::numeric_limits<Counter>::max()));
}

} // namespace

Counter AppDagNodeInner::ctr_end() const {
    return saturating_node_add(cnt, len);
}

AppDagNodeInner& AppDagNode::make_mut() {
    if (inner_.use_count() != 1) {
        inner_ = std::make_shared<AppDagNodeInner>(*inner_);
    }
    return *inner_;
}

void AppDagNode::set_vv(ImVersionVector vv) const {
    if (inner_->vv) {
        panic("the version vector of node " + inner_->id_start().to_string() + " is already set");
    }
    inner_->vv = std::move(vv);
}

AppDagNode AppDagNode::slice(std::uint64_t from, std::uint64_t to) const {
    const AppDagNodeInner& whole = *inner_;
    AppDagNodeInner out;
    out.peer = whole.peer;
    out.cnt = wrapping_add(whole.cnt, from);
    out.lamport = Lamport(whole.lamport + std::uint32_t(from));
    out.len = to - from;
    if (from == 0) {
        out.deps = whole.deps;
    } else {
        out.deps = Frontiers(ID(whole.peer, saturating_node_add(whole.cnt, from - 1)));
    }
    if (whole.vv) {
        ImVersionVector vv = *whole.vv;
        vv.insert(whole.peer, wrapping_add(whole.cnt, from));
        out.vv = std::move(vv);
    }
    out.has_succ = to == whole.len ? whole.has_succ : true;
    return AppDagNode(std::move(out));
}

bool AppDagNode::is_mergable(const AppDagNode& a, const AppDagNode& b) {
    const AppDagNodeInner& x = *a;
    const AppDagNodeInner& y = *b;
    return !x.has_succ && x.peer == y.peer &&
           std::int64_t(x.cnt) + std::int64_t(x.len) == std::int64_t(y.cnt) && y.deps.size() == 1 &&
           y.deps.ids()[0].peer == x.peer && std::uint64_t(x.lamport) + x.len == std::uint64_t(y.lamport);
}

void AppDagNode::merge(const AppDagNode& b) {
    const Counter last = inner_->ctr_last();
    const Counter dep = b->deps.size() == 1 ? b->deps.ids()[0].counter : std::numeric_limits<Counter>::min();
    if (b->deps.size() != 1 || dep != last) {
        panic("a merged DAG node must depend on the last counter of the node it extends: " +
              std::to_string(dep) + " != " + std::to_string(last));
    }
    const std::uint64_t add = b->len;
    const bool succ = b->has_succ;
    AppDagNodeInner& mine = make_mut();
    mine.len += add;
    mine.has_succ = succ;
}

void AppDagNode::push_merging(std::vector<AppDagNode>& list, AppDagNode node) {
    if (!list.empty() && is_mergable(list.back(), node)) {
        list.back().merge(node);
        return;
    }
    list.push_back(std::move(node));
}

std::ostream& operator<<(std::ostream& os, const AppDagNode& node) {
    os << "AppDagNode { peer: " << node->peer << ", cnt: " << node->cnt << ", lamport: " << node->lamport
       << ", deps: " << node->deps << ", has_succ: " << (node->has_succ ? "true" : "false")
       << ", len: " << node->len << " }";
    return os;
}

} // namespace kivo
