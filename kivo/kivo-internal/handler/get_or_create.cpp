#include "kivo-internal/handler/get_or_create.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/state/map_state.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

namespace get_or_create_detail {

std::string kind_debug_name(ContainerType t) {
    if (t.is_unknown()) {
        return "Unknown(" + std::to_string(static_cast<int>(t.unknown_kind())) + ")";
    }
    return t.to_string();
}

KivoError mismatch(ContainerType wanted, const std::string& found) {
    return KivoError(KivoError::ArgErr{"Expected value type " + wanted.to_string() + " but found " + found});
}

// The entry already there when it answers: the same kind gives it back,
// anything but nothing or null is refused. Empty: make a new one.
std::optional<std::expected<Handler, KivoError>> existing(const std::optional<ValueOrHandler>& entry,
                                                          ContainerType wanted) {
    if (!entry) {
        return std::nullopt;
    }
    if (const Handler* h = entry->as_handler()) {
        if (h->c_type() == wanted) {
            return std::expected<Handler, KivoError>(*h);
        }
        return std::expected<Handler, KivoError>(
            std::unexpected(mismatch(wanted, kind_debug_name(h->c_type()))));
    }
    const KivoValue& v = *entry->as_value();
    if (v.is_null()) {
        return std::nullopt;
    }
    return std::expected<Handler, KivoError>(
        std::unexpected(mismatch(wanted, "Value(" + v.debug_string() + ")")));
}

} // namespace get_or_create_detail

std::expected<Handler, KivoError> get_or_create_container(const MapHandler& map, std::string_view key,
                                                          const Handler& child) {
    using namespace get_or_create_detail;
    const ContainerType wanted = child.c_type();
    if (const BasicHandler* b = map.basic()) {
        return b->with_txn([&](Transaction& txn) -> std::expected<Handler, KivoError> {
            if (auto found = existing(map.get_(key), wanted)) {
                return std::move(*found);
            }
            return map.insert_container_with_txn(txn, key, child);
        });
    }
    const auto& handle = map.detached_handle();
    std::lock_guard lock(handle->mutex);
    std::optional<ValueOrHandler> entry;
    if (auto it = handle->value.find(std::string(key)); it != handle->value.end()) {
        entry = it->second;
    }
    if (auto found = existing(entry, wanted)) {
        return std::move(*found);
    }
    handle->value.insert_or_assign(std::string(key), ValueOrHandler(child));
    return child;
}

} // namespace kivo
