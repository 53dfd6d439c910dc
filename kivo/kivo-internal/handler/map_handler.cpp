#include "kivo-internal/handler/map_handler.h"

#include "kivo-common/internal_error.h"

namespace kivo {

MapHandler MapHandler::new_detached() {
    MapHandler h;
    h.detached_ = std::make_shared<Detached>();
    return h;
}

MapHandler MapHandler::new_attached(ContainerID id, ContainerIdx idx, std::shared_ptr<HandlerDoc> doc) {
    if (!doc) {
        panic_missing("document of an attached map handler");
    }
    MapHandler h;
    h.attached_ = std::make_shared<const Attached>(Attached{std::move(id), idx, std::move(doc)});
    return h;
}

bool MapHandler::is_deleted() const {
    if (!attached_) {
        return false;
    }
    auto guard = attached_->doc->state.lock();
    return (*guard)->is_container_deleted(attached_->idx);
}

std::optional<KivoValue> MapHandler::get(std::string_view key) const {
    if (!attached_) {
        std::lock_guard lock(detached_->mutex);
        auto it = detached_->values.find(key);
        if (it == detached_->values.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    auto guard = attached_->doc->state.lock();
    return (*guard)->get_map_value(attached_->idx, key);
}

} // namespace kivo
