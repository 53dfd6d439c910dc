#include "kivo-internal/string_slice_elem.h"

namespace kivo {

StringSlice string_slice_split(StringSlice& slice, size_t pos) {
    return slice.split(pos);
}

StringSlice string_slice_sub(const StringSlice& slice, size_t start, size_t end) {
    return slice._slice(start, end);
}

} // namespace kivo
