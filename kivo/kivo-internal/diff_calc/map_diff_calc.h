#pragma once

// MapDiffCalculator: the diff of one map container between two versions.
//
// A key's winner is its write with the greatest (Lamport time, peer). In
// the modes ImportGreaterUpdates and Linear the ops applied in a call
// extend the source version, so the newest applied write per key is the
// diff. Otherwise (Checkout, Import) the calculator compares each key's
// winner at the two versions, looked up in the op log's history cache, and
// reports the keys whose visible value differs.

#include "kivo-common/container_idx.h"
#include "kivo-common/internal_string.h"
#include "kivo-internal/delta/map_delta.h"
#include "kivo-internal/diff_calc/diff_calc.h"

#include <optional>
#include <unordered_map>

namespace kivo {

class MapDiffCalculator final : public ContainerDiffCalculator {
public:
    explicit MapDiffCalculator(ContainerIdx idx) : idx_(idx) {}

    void start_tracking(const OpLog& oplog, const VersionVector& vv, DiffCalcMode mode) override;
    void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) override;
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) override;
    void finish_this_round() override;

private:
    ContainerIdx idx_;
    DiffCalcMode mode_ = DiffCalcMode::Checkout;
    // The newest applied write per key (fast modes only).
    std::unordered_map<InternalString, std::optional<MapValue>> recorded_;
};

} // namespace kivo
