#include "kivo-internal/diff_calc/calculators.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/counter_diff_calc.h"
#include "kivo-internal/diff_calc/diff_calc_support.h"
#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/diff_calc/list_diff_calc.h"
#include "kivo-internal/diff_calc/map_diff_calc.h"
#include "kivo-internal/diff_calc/movable_list_diff_calc.h"
#include "kivo-internal/diff_calc/richtext_diff_calc.h"
#include "kivo-internal/diff_calc/tree_diff_calc.h"

namespace kivo {

std::unique_ptr<ContainerDiffCalculator> new_container_diff_calculator(ContainerIdx idx) {
    switch (calculator_kind_for(idx)) {
    case CalculatorKind::Map:
        return std::make_unique<MapDiffCalculator>(idx);
    case CalculatorKind::List:
        return make_list_diff_calculator(idx, history_shallow_list_resolver());
    case CalculatorKind::RichText:
        return make_richtext_diff_calculator(idx, history_shallow_text_resolver());
    case CalculatorKind::Tree:
        return make_tree_diff_calculator(idx, history_tree_cache_source());
    case CalculatorKind::MovableList:
        return std::make_unique<MovableListDiffCalculator>(idx);
    case CalculatorKind::Counter:
        return std::make_unique<CounterDiffCalculator>();
    case CalculatorKind::Unknown:
        return std::make_unique<UnknownContainerDiffCalculator>();
    }
    panic_unreachable("calculator kind of container " + idx.to_string());
}

std::unique_ptr<DiffCalculator> make_diff_calculator(bool persist) {
    return std::make_unique<DiffCalculator>(persist, new_container_diff_calculator);
}

} // namespace kivo
