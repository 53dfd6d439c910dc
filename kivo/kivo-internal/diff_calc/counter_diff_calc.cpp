#include "kivo-internal/diff_calc/counter_diff_calc.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/state/counter_state.h"

namespace kivo {

void CounterDiffCalculator::apply_change(const OpLog&, const RichOp& op, const VersionVector*) {
    const auto* future = std::get_if<FutureInnerContent>(&op.op.content.v);
    const auto* counter = future ? std::get_if<FutureInnerContent::Counter>(&future->v) : nullptr;
    if (!counter) {
        panic("a counter diff calculator was given an op that is not a counter increment");
    }
    increments_.insert_or_assign(ID(op.peer, Counter(op.op.counter + Counter(op.start))), counter->value);
}

double CounterDiffCalculator::diff_between(const VersionVector& from, const VersionVector& to) const {
    double x = 0.0;
    // The increments of the peer in [lo, hi), in counter order.
    auto walk = [&](PeerID peer, Counter lo, Counter hi, double sign) {
        for (auto it = increments_.lower_bound(ID(peer, lo));
             it != increments_.end() && it->first.peer == peer && it->first.counter < hi; ++it) {
            x += sign * it->second;
        }
    };
    for (const auto& [peer, a] : from) {
        const Counter b = to.get_or_zero(peer);
        if (b < a) {
            walk(peer, b, a, -1.0);
        }
    }
    for (const auto& [peer, b] : to) {
        const Counter a = from.get_or_zero(peer);
        if (a < b) {
            walk(peer, a, b, 1.0);
        }
    }
    return x;
}

std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
CounterDiffCalculator::calculate_diff(const OpLog&, const VersionVector& from, const VersionVector& to,
                                      const RegisterNewContainer&) {
    return {std::make_shared<CounterInternalDiff>(diff_between(from, to)), DiffCalcMode::Linear};
}

} // namespace kivo
