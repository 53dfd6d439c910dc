#pragma once
// Cutting a change at atom boundaries: the change that covers exactly the
// atoms [from, to) of another, as if it had been made with those atoms
// alone. Used when the first atoms of an incoming change are known already
// and when an export starts or ends inside a change.
#include <cstddef>

#include "kivo-internal/change.h"

namespace kivo {

// from < to <= the change's atom length (an internal error otherwise).
// A slice that does not start the change depends only on the atom before
// it; counters add with saturation, Lamport times wrap.
[[nodiscard]] Change slice_change(const Change& change, size_t from, size_t to);

} // namespace kivo
