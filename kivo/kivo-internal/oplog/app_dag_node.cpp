#include "kivo-internal/oplog/app_dag_node.h"

#include <algorithm>
#include <limits>

namespace kivo {

namespace {

Counter wrapping_add(Counter c, std::uint64_t n) {
    return Counter(std::uint32_t(c) + std::uint32_t(n));
}

Counter saturating_add(Counter c, std::uint64_t n) {
    const __int128 sum = __int128(c) + __int128(n);
    return Counter(
        std::clamp<__int128>(sum, std::numeric_limits<Counter>::min(), std::numeric_limits<Counter>::max()));
}

} // namespace

AppDagNode AppDagNode::slice(std::uint64_t from, std::uint64_t to) const {
    const AppDagNodeInner& self = *inner_;
    AppDagNodeInner out;
    out.peer = self.peer;
    out.cnt = wrapping_add(self.cnt, from);
    out.lamport = Lamport(self.lamport + std::uint32_t(from));
    out.len = to - from;
    if (from == 0) {
        out.deps = self.deps;
    } else {
        out.deps = Frontiers(ID(self.peer, saturating_add(self.cnt, from - 1)));
    }
    if (self.vv) {
        ImVersionVector vv = *self.vv;
        vv.insert(self.peer, wrapping_add(self.cnt, from));
        out.vv = std::move(vv);
    }
    out.has_succ = to == self.len ? self.has_succ : true;
    return AppDagNode(std::move(out));
}

} // namespace kivo
