#include "kivo-internal/state/state_types.h"

namespace kivo {

ValueOrHandler DocRef::convert(KivoValue value) const {
    if (arena == nullptr) {
        return ValueOrHandler(std::move(value));
    }
    return ValueOrHandler::from_value(std::move(value), *arena, doc.lock());
}

} // namespace kivo
