#include "kivo-internal/value_or_handler.h"

#include "kivo-internal/shared_arena.h"

namespace kivo {

ValueOrHandler ValueOrHandler::from_value(KivoValue value, const SharedArena& arena,
                                          std::shared_ptr<const void> doc) {
    if (const ContainerID* id = value.as_container()) {
        const ContainerIdx idx = arena.register_container(*id);
        return ValueOrHandler(ChildHandler{*id, idx, std::move(doc)});
    }
    return ValueOrHandler(std::move(value));
}

KivoValue ValueOrHandler::to_value() const {
    if (const auto* h = as_handler()) {
        return KivoValue(h->id);
    }
    return std::get<KivoValue>(v_);
}

} // namespace kivo
