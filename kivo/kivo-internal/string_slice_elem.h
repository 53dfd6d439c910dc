#pragma once
// Free-function forms of StringSlice::split and StringSlice::_slice: cuts at Unicode
// positions (counted in scalar values, never bytes). A buffer slice is cut
// without copying text: both parts keep pointing into the same buffer.
#include <cstddef>

#include "kivo-internal/utils/string_slice.h"

namespace kivo {

// Cuts at Unicode position pos: slice keeps [0, pos), the rest is
// returned. Stops when pos is past the text.
[[nodiscard]] StringSlice string_slice_split(StringSlice& slice, size_t pos);
// The text between Unicode positions start and end as a new element; slice
// is unchanged. Stops when the range is not inside the text.
[[nodiscard]] StringSlice string_slice_sub(const StringSlice& slice, size_t start, size_t end);

} // namespace kivo
