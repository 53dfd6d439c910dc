#pragma once

// CounterDiffCalculator: the net change of a counter between two versions.
//
// It keeps every increment it is shown, by op id, for as long as it lives
// (a persistent document calculator therefore sees each increment once and
// keeps it for later calls); a diff sums the increments the target version
// has and the source lacks, minus those the source has and the target
// lacks.

#include "kivo-common/id.h"
#include "kivo-internal/diff_calc/diff_calc.h"

#include <map>

namespace kivo {

class CounterDiffCalculator final : public ContainerDiffCalculator {
public:
    void start_tracking(const OpLog&, const VersionVector&, DiffCalcMode) override {}
    void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) override;
    // The counter diff, reported with mode Linear.
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) override;
    void finish_this_round() override {}

    [[nodiscard]] double diff_between(const VersionVector& from, const VersionVector& to) const;

private:
    // Ordered by peer, then counter.
    std::map<ID, double> increments_;
};

} // namespace kivo
