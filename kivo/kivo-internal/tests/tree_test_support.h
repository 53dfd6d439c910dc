#pragma once

// Helpers shared by the tree state tests.

#include "kivo-fractional-index/fractional_index.h"

#include <cstdint>
#include <vector>

namespace kivo::tree_test {

// The fractional index of exactly these bytes.
inline FractionalIndex key(std::vector<std::uint8_t> bytes) {
    return FractionalIndex::from_bytes(std::move(bytes));
}

} // namespace kivo::tree_test
