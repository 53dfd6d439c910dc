#include "kivo-internal/handler/movable_list_handler.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

MovableListHandler MovableListHandler::new_detached() {
    return MovableListHandler(MaybeDetached<DetachedValue>::new_detached());
}

Handler MovableListHandler::to_handler() const {
    return Handler(*this);
}

std::optional<MovableListHandler> MovableListHandler::from_handler(const Handler& h) {
    if (const MovableListHandler* m = h.as_movable_list()) {
        return *m;
    }
    return std::nullopt;
}

// Writing a movable list's elements into a new container needs its editing
// operations; until they exist only an empty movable list can be attached.
std::expected<MovableListHandler, KivoError>
MovableListHandler::attach(Transaction& txn, const BasicHandler& parent, const ContainerID& id) const {
    AttachScope scope(txn, id);
    MovableListHandler made(BasicHandler::new_in(id, parent.doc()));
    const auto& handle = inner_.detached();
    if (handle) {
        std::lock_guard lock(handle->mutex);
        if (!handle->value.empty()) {
            return std::unexpected(
                KivoError(KivoError::NotImplemented{"attaching a movable list with elements"}));
        }
        handle->attached = *made.basic();
        return made;
    }
    if (const KivoValue v = get_value(); v.as_list() == nullptr || !v.as_list()->empty()) {
        return std::unexpected(
            KivoError(KivoError::NotImplemented{"attaching a movable list with elements"}));
    }
    return made;
}

std::optional<MovableListHandler> MovableListHandler::get_attached() const {
    if (auto b = inner_.get_attached()) {
        return MovableListHandler(std::move(*b));
    }
    return std::nullopt;
}

KivoValue MovableListHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    std::lock_guard lock(inner_.detached()->mutex);
    std::vector<KivoValue> out;
    out.reserve(inner_.detached()->value.size());
    for (const ValueOrHandler& v : inner_.detached()->value) {
        out.push_back(v.to_value());
    }
    return KivoValue(std::move(out));
}

KivoValue MovableListHandler::get_deep_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_deep_value();
    }
    std::vector<ValueOrHandler> items;
    {
        std::lock_guard lock(inner_.detached()->mutex);
        items = inner_.detached()->value;
    }
    std::vector<KivoValue> out;
    out.reserve(items.size());
    for (const ValueOrHandler& v : items) {
        out.push_back(v.get_deep_value());
    }
    return KivoValue(std::move(out));
}

std::optional<KivoDoc> MovableListHandler::doc() const {
    if (const BasicHandler* b = basic()) {
        return b->doc();
    }
    return std::nullopt;
}

ContainerID MovableListHandler::id() const {
    if (const BasicHandler* b = basic()) {
        return b->id();
    }
    return detached_placeholder_id(ContainerType::MovableList);
}

ContainerIdx MovableListHandler::container_idx() const {
    if (const BasicHandler* b = basic()) {
        return b->container_idx();
    }
    return ContainerIdx::from_raw(kDetachedContainerIdx);
}

bool MovableListHandler::is_deleted() const {
    const BasicHandler* b = basic();
    return b != nullptr && b->is_deleted();
}

std::expected<void, KivoError> MovableListHandler::clear() const {
    if (basic() != nullptr) {
        return std::unexpected(KivoError(KivoError::NotImplemented{"clearing an attached movable list"}));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.clear();
    return {};
}

} // namespace kivo
