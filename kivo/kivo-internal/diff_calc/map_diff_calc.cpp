#include "kivo-internal/diff_calc/map_diff_calc.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/state/map_state.h"

namespace kivo {

namespace {

bool fast_mode(DiffCalcMode mode) {
    return mode == DiffCalcMode::ImportGreaterUpdates || mode == DiffCalcMode::Linear;
}

// Both deletions, or both values equal.
bool same_visible_value(const MapValue& a, const MapValue& b) {
    return a.value == b.value;
}

} // namespace

void MapDiffCalculator::start_tracking(const OpLog&, const VersionVector&, DiffCalcMode mode) {
    recorded_.clear();
    mode_ = mode;
}

void MapDiffCalculator::apply_change(const OpLog&, const RichOp& op, const VersionVector*) {
    if (!fast_mode(mode_)) {
        return;
    }
    const auto* set = std::get_if<MapSet>(&op.op.content.v);
    if (!set) {
        panic("a map diff calculator was given an op that is not a map set");
    }
    MapValue candidate{set->value, IdLp(op.peer, Lamport(op.lamport + Lamport(op.start)))};
    auto [it, inserted] = recorded_.try_emplace(set->key, candidate);
    if (inserted) {
        return;
    }
    // The greater (Lamport, peer) wins; the same op again replaces itself.
    if (!it->second || it->second->idlp <= candidate.idlp) {
        it->second = std::move(candidate);
    }
}

std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
MapDiffCalculator::calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                                  const RegisterNewContainer& on_new_container) {
    auto diff = std::make_shared<MapInternalDiff>();
    if (fast_mode(mode_)) {
        diff->updated = std::exchange(recorded_, {});
        return {std::move(diff), mode_};
    }
    std::unordered_map<InternalString, MapValue> from_map;
    std::unordered_map<InternalString, MapValue> to_map;
    with_container_history_cache(oplog, [&](ContainerHistoryCache& cache) {
        const MapHistoryCache& history = cache.get_checkout_index(oplog).map;
        from_map = history.get_container_latest_op_at_vv(idx_, from, oplog);
        to_map = history.get_container_latest_op_at_vv(idx_, to, oplog);
    });
    for (auto& [key, old_value] : from_map) {
        auto target = to_map.find(key);
        if (target == to_map.end()) {
            diff->updated.emplace(key, std::nullopt);
            continue;
        }
        if (!same_visible_value(old_value, target->second)) {
            diff->updated.emplace(key, std::move(target->second));
        }
        to_map.erase(target);
    }
    for (auto& [key, value] : to_map) {
        diff->updated.emplace(key, std::move(value));
    }
    for (const auto& [key, value] : diff->updated) {
        if (value && value->value) {
            if (const ContainerID* child = value->value->as_container()) {
                on_new_container(*child);
            }
        }
    }
    return {std::move(diff), DiffCalcMode::Checkout};
}

void MapDiffCalculator::finish_this_round() {
    recorded_.clear();
    mode_ = DiffCalcMode::Checkout;
}

} // namespace kivo
