#include "kivo-internal/op/op.h"

#include "kivo-common/internal_error.h"

#include <string>

namespace kivo {

bool Op::is_mergable(const Op& other) const {
    return static_cast<std::int64_t>(counter) + static_cast<std::int64_t>(content_len()) == other.counter &&
           container == other.container && content.is_mergable(other.content);
}

void Op::merge(const Op& other) {
    if (!content.as_list() || !other.content.as_list()) {
        panic_unreachable();
    }
    content.merge(other.content);
}

Op Op::slice(std::size_t from, std::size_t to) const {
    if (!(to > from)) {
        panic(std::to_string(to) + " should be greater than " + std::to_string(from));
    }
    if (!(to <= atom_len())) {
        panic("assertion failed: to <= self.atom_len()");
    }
    return Op{counter + static_cast<Counter>(from), container, content.slice(from, to)};
}

std::size_t Op::estimate_storage_size() const {
    return content.estimate_storage_size(container.get_type());
}

} // namespace kivo
