#include "kivo-internal/value_or_handler.h"

#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/shared_arena.h"

namespace kivo {

ValueOrHandler ValueOrHandler::from_value(KivoValue value, const KivoDoc& doc) {
    if (const ContainerID* id = value.as_container()) {
        return ValueOrHandler(Handler::new_attached(*id, doc));
    }
    return ValueOrHandler(std::move(value));
}

ValueOrHandler ValueOrHandler::from_value(KivoValue value, const SharedArena& arena,
                                          std::shared_ptr<const void> doc) {
    const ContainerID* id = value.as_container();
    if (id == nullptr || !doc) {
        return ValueOrHandler(std::move(value));
    }
    // The state was given its document's inner record as the erased pointer.
    auto inner = std::static_pointer_cast<KivoDocInner>(std::const_pointer_cast<void>(doc));
    const ContainerIdx idx = arena.register_container(*id);
    return ValueOrHandler(create_handler(BasicHandler(*id, idx, std::move(inner)), *id));
}

KivoValue ValueOrHandler::to_value() const {
    if (const Handler* h = as_handler()) {
        return KivoValue(h->id());
    }
    return std::get<KivoValue>(v_);
}

KivoValue ValueOrHandler::get_deep_value() const {
    if (const Handler* h = as_handler()) {
        return h->get_deep_value();
    }
    return std::get<KivoValue>(v_);
}

std::ostream& operator<<(std::ostream& os, const ValueOrHandler& v) {
    if (const Handler* h = v.as_handler()) {
        return os << *h;
    }
    return os << v.as_value()->debug_string();
}

} // namespace kivo
