#pragma once
// A map set is one atom: only the whole of it, 0..1, can be cut out.
#include <cstddef>

#include "kivo-common/internal_error.h"
#include "kivo-internal/op/content.h"

namespace kivo {

// A copy of the whole atom (the key shared, the value copied); any other
// range stops.
[[nodiscard]] inline MapSet map_set_slice(const MapSet& set, size_t from, size_t to) {
    if (from != 0 || to != 1) {
        internal_error("a map set can only be sliced as its whole atom 0..1, not " + std::to_string(from) +
                       ".." + std::to_string(to));
    }
    return set;
}

} // namespace kivo
