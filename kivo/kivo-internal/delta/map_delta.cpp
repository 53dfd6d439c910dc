#include "kivo-internal/delta/map_delta.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/shared_arena.h"

namespace kivo {

ResolvedMapValue resolve_map_value(const MapValue& entry, const std::weak_ptr<const void>& doc,
                                   const SharedArena& arena) {
    std::shared_ptr<const void> strong = doc.lock();
    if (!strong) {
        panic_missing("live document of a map delta");
    }
    ResolvedMapValue out{std::nullopt, entry.idlp};
    if (entry.value) {
        out.value = ValueOrHandler::from_value(*entry.value, arena, std::move(strong));
    }
    return out;
}

} // namespace kivo
