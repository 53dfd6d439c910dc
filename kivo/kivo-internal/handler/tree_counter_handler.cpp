#include "kivo-internal/handler/tree_counter_handler.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"

namespace kivo {

// ---- UnknownHandler -------------------------------------------------------------------------

Handler UnknownHandler::to_handler() const {
    return Handler(*this);
}

std::optional<UnknownHandler> UnknownHandler::from_handler(const Handler& h) {
    if (const UnknownHandler* u = h.as_unknown()) {
        return *u;
    }
    return std::nullopt;
}

std::expected<UnknownHandler, KivoError>
UnknownHandler::attach(Transaction& /*txn*/, const BasicHandler& parent, const ContainerID& id) const {
    return UnknownHandler(BasicHandler::new_in(id, parent.doc()));
}

KivoValue UnknownHandler::get_value() const {
    return KivoValue();
}

std::optional<KivoDoc> UnknownHandler::doc() const {
    return basic_.doc();
}

} // namespace kivo
