#include "kivo-internal/diff_calc/calculators.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/counter_diff_calc.h"
#include "kivo-internal/diff_calc/diff_calc_support.h"
#include "kivo-internal/diff_calc/map_diff_calc.h"

namespace kivo {

std::unique_ptr<ContainerDiffCalculator> new_container_diff_calculator(ContainerIdx idx) {
    switch (calculator_kind_for(idx)) {
    case CalculatorKind::Map:
        return std::make_unique<MapDiffCalculator>(idx);
    case CalculatorKind::Counter:
        return std::make_unique<CounterDiffCalculator>();

    case CalculatorKind::Unknown:
        return std::make_unique<UnknownContainerDiffCalculator>();
    case CalculatorKind::List:
    case CalculatorKind::RichText:
    case CalculatorKind::Tree:
    case CalculatorKind::MovableList:
        break;
    }
    panic("no diff calculator is available yet for container " + idx.to_string());
}

std::unique_ptr<DiffCalculator> make_diff_calculator(bool persist) {
    return std::make_unique<DiffCalculator>(persist, new_container_diff_calculator);
}

} // namespace kivo
