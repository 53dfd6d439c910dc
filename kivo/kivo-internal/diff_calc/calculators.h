#pragma once

// The per-container calculators a DiffCalculator creates: one by the kind
// of the container (the type code of its index), made on the container's
// first op.

#include "kivo-common/container_idx.h"
#include "kivo-internal/diff_calc/diff_calc.h"

#include <memory>

namespace kivo {

// The calculator of a container of an unknown kind: it takes every op and
// never has a diff.
class UnknownContainerDiffCalculator final : public ContainerDiffCalculator {
public:
    void start_tracking(const OpLog&, const VersionVector&, DiffCalcMode) override {}
    void apply_change(const OpLog&, const RichOp&, const VersionVector*) override {}
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog&, const VersionVector&, const VersionVector&,
                   const RegisterNewContainer&) override {
        return {nullptr, DiffCalcMode::Checkout};
    }
    void finish_this_round() override {}
};

// The calculator for the container's kind.
[[nodiscard]] std::unique_ptr<ContainerDiffCalculator> new_container_diff_calculator(ContainerIdx idx);

// A DiffCalculator with the calculators of every kind; `persist` keeps them
// between calls.
[[nodiscard]] std::unique_ptr<DiffCalculator> make_diff_calculator(bool persist);

} // namespace kivo
