#include "kivo-internal/string_slice_elem.h"

namespace kivo {

StringSlice string_slice_split(StringSlice& self, size_t pos) {
    return self.split(pos);
}

StringSlice string_slice_sub(const StringSlice& self, size_t start, size_t end) {
    return self._slice(start, end);
}

} // namespace kivo
