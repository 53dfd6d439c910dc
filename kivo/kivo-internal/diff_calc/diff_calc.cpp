#include "kivo-internal/diff_calc/diff_calc.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/state/counter_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kivo {

namespace {

// No diff, a diff without items, or a counter change too small to show.
bool is_empty_diff(const InternalDiff* diff) {
    if (diff == nullptr || diff->is_empty()) {
        return true;
    }
    if (const auto* counter = dynamic_cast<const CounterInternalDiff*>(diff)) {
        return std::abs(counter->increment) < std::numeric_limits<double>::epsilon();
    }
    return false;
}

} // namespace

ContainerIdx register_new_container(BringBack& bring_back, std::optional<std::uint16_t> parent_depth,
                                    const SharedArena& arena, const ContainerID& id) {
    bring_back.ids.insert(id);
    std::optional<std::uint16_t> depth;
    if (parent_depth && *parent_depth < std::numeric_limits<std::uint16_t>::max()) {
        depth = std::uint16_t(*parent_depth + 1);
    }
    bring_back.depths[id] = depth;
    return arena.register_container(id);
}

DiffCalculator::Slot& DiffCalculator::calculator_for(ContainerIdx idx, std::uint16_t depth) {
    auto it = slots_.find(idx);
    if (it == slots_.end()) {
        it = slots_.emplace(idx, Slot{depth, make_(idx)}).first;
    }
    return it->second;
}

std::pair<std::vector<ContainerDiffResult>, DiffCalcMode>
DiffCalculator::calc_diff_internal(const OpLog& oplog, const VersionVector& before_vv,
                                   const Frontiers& before_frontiers, const VersionVector& after_vv,
                                   const Frontiers& after_frontiers,
                                   const std::function<bool(ContainerIdx)>& filter) {
    if (before_vv == after_vv) {
        return {{}, DiffCalcMode::Linear};
    }
    if (retain_mode_ == 1) {
        panic("DiffCalculator with retain_mode Once can only be used once");
    }
    if (retain_mode_ == 0) {
        retain_mode_ = 1;
    }
    CausalWalk walk = oplog.iter_from_lca_causally(before_vv, before_frontiers, after_vv, after_frontiers);
    const DiffCalcMode start_mode = retain_mode_ == 2 ? DiffCalcMode::Checkout : walk.mode;
    const SharedArena& arena = oplog.arena();
    std::vector<ContainerIdx> started;
    std::unordered_set<ContainerIdx> started_set;

    for (std::optional<CausalIter::Item> item = std::move(walk.current); item; item = walk.iter.next()) {
        const AppDagNodeInner& node = *item->node;
        const PeerID peer = node.peer;
        Counter start = Counter(node.cnt + Counter(item->from));
        const Counter end = Counter(node.cnt + Counter(item->to));
        const ImVersionVector node_vv = oplog.dag().ensure_vv_for(item->node);
        while (start < end) {
            auto change_ref = oplog.change_store().get_change(ID(peer, start));
            if (!change_ref) {
                panic_missing("change in the store for a walked DAG node");
            }
            const Change& change = **change_ref;
            VersionVector& current = *walk.current_vv;
            current = node_vv.to_vv();
            current.extend_to_include_end_id(peer, change.id.counter);
            std::unordered_set<ContainerIdx> given_vv;
            const auto ops = change.ops.elements();
            auto first = std::upper_bound(ops.begin(), ops.end(), start,
                                          [](Counter c, const Op& op) { return c < op.counter; });
            if (first != ops.begin()) {
                --first;
            }
            for (auto op = first; op != ops.end() && op->counter < end; ++op) {
                if (filter && !filter(op->container)) {
                    continue;
                }
                const std::int64_t op_start = op->counter;
                const std::int64_t op_end = op_start + std::int64_t(op->atom_len());
                const std::int64_t from = std::max<std::int64_t>(start, op_start);
                const std::int64_t to = std::min<std::int64_t>(end, op_end);
                if (from >= to) {
                    continue;
                }
                Op cut = (from == op_start && to == op_end)
                             ? *op
                             : op->slice(std::size_t(from - op_start), std::size_t(to - op_start));
                current.extend_to_include_end_id(peer, cut.counter);
                const std::uint16_t depth = arena.get_depth(op->container).value_or(0);
                Slot& slot = calculator_for(op->container, depth);
                if (slot.depth != depth) {
                    slot.depth = depth;
                }
                if (started_set.insert(op->container).second) {
                    started.push_back(op->container);
                    slot.calculator->start_tracking(oplog, current, start_mode);
                }
                RichOp rich{cut,
                            peer,
                            Lamport(change.lamport + Lamport(cut.counter - change.id.counter)),
                            change.timestamp,
                            0,
                            cut.atom_len()};
                const bool first_in_change = given_vv.insert(op->container).second;
                slot.calculator->apply_change(oplog, rich, first_in_change ? &current : nullptr);
            }
            start = std::max(start, change.ctr_end());
        }
    }

    std::unordered_map<ContainerIdx, ContainerDiffResult> results;
    BringBack bring_back;
    std::vector<std::pair<std::uint16_t, ContainerIdx>> worklist;
    for (ContainerIdx idx : started) {
        worklist.emplace_back(slots_.at(idx).depth, idx);
    }
    while (!worklist.empty()) {
        std::stable_sort(worklist.begin(), worklist.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        auto round = std::exchange(worklist, {});
        for (auto [depth, idx] : round) {
            if (results.contains(idx)) {
                continue;
            }
            auto slot_it = slots_.find(idx);
            if (slot_it == slots_.end()) {
                panic_missing("calculator slot of a worklist container");
            }
            Slot& slot = slot_it->second;
            if (slot.depth == 0) {
                if (auto known = arena.get_depth(idx); known && *known != 0) {
                    slot.depth = *known;
                    worklist.emplace_back(*known, idx);
                    continue;
                }
            }
            auto id = arena.get_container_id(idx);
            if (!id) {
                panic_missing("container id of a registered index");
            }
            const bool was_brought_back = bring_back.ids.erase(*id) > 0;
            const std::optional<std::uint16_t> own_depth =
                slot.depth == 0 ? std::nullopt : std::optional<std::uint16_t>(slot.depth);
            auto [diff, diff_mode] =
                slot.calculator->calculate_diff(oplog, before_vv, after_vv, [&](const ContainerID& child) {
                    return register_new_container(bring_back, own_depth, arena, child);
                });
            slot.calculator->finish_this_round();
            if (!is_empty_diff(diff.get()) || was_brought_back) {
                results[idx] =
                    ContainerDiffResult{idx, own_depth, was_brought_back, diff_mode, std::move(diff)};
            }
        }
    }
    while (!bring_back.ids.empty()) {
        auto ids = std::exchange(bring_back.ids, {});
        for (const ContainerID& id : ids) {
            const ContainerIdx idx = arena.register_container(id);
            if (!results.contains(idx)) {
                auto depth = bring_back.depths.find(id);
                if (depth == bring_back.depths.end()) {
                    panic_missing("depth of a brought-back container");
                }
                results[idx] = ContainerDiffResult{idx, depth->second, true, DiffCalcMode::Checkout, nullptr};
            }
        }
    }
    std::vector<ContainerDiffResult> out;
    out.reserve(results.size());
    for (auto& [idx, r] : results) {
        out.push_back(std::move(r));
    }
    return {std::move(out), walk.mode};
}

} // namespace kivo
