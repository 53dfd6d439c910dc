#include "kivo-internal/oplog/change_store/change_slice.h"

#include <algorithm>
#include <limits>

#include "kivo-common/internal_error.h"

namespace kivo {
namespace {

Counter saturating_slice_add(Counter c, size_t delta) {
    const int64_t sum = static_cast<int64_t>(c) + static_cast<int64_t>(delta);
    return static_cast<Counter>(
        std::clamp<int64_t>(sum, std::numeric_limits<Counter>::min(), std::numeric_limits<Counter>::max()));
}

} // namespace

Change slice_change(const Change& change, size_t from, size_t to) {
    const size_t len = change.atom_len();
    if (!(from < to && to <= len)) {
        panic("Change slice [" + std::to_string(from) + ", " + std::to_string(to) + ") outside a change of " +
              std::to_string(len) + " atoms");
    }
    const int64_t start = static_cast<int64_t>(change.id.counter) + static_cast<int64_t>(from);
    const int64_t end = static_cast<int64_t>(change.id.counter) + static_cast<int64_t>(to);
    const auto ops = change.ops.elements();
    auto op_end = [](const Op& op) {
        return static_cast<int64_t>(op.counter) + static_cast<int64_t>(op.atom_len());
    };
    size_t i = 0;
    if (ops.size() >= 8) {
        i = static_cast<size_t>(
            std::partition_point(ops.begin(), ops.end(), [&](const Op& op) { return op_end(op) <= start; }) -
            ops.begin());
    }
    Change out;
    for (; i < ops.size() && ops[i].counter < end; ++i) {
        const Op& op = ops[i];
        if (op_end(op) <= start) {
            continue;
        }
        const size_t a = static_cast<size_t>(std::max<int64_t>(start - op.counter, 0));
        const size_t b =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(op.atom_len()), end - op.counter));
        out.ops.push(op.slice(a, b));
    }
    if (out.ops.empty() || out.ops.first()->counter != start || op_end(*out.ops.last()) != end) {
        panic("Change slice does not cover its range");
    }
    out.id = ID(change.id.peer, saturating_slice_add(change.id.counter, from));
    out.deps = from == 0 ? change.deps
                         : Frontiers(ID(change.id.peer, saturating_slice_add(change.id.counter, from - 1)));
    out.lamport = change.lamport + static_cast<Lamport>(from);
    out.timestamp = change.timestamp;
    out.commit_msg = change.commit_msg;
    return out;
}

} // namespace kivo
