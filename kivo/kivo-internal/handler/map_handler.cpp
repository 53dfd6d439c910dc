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
    if (in_doc_) {
        auto state = in_doc_->doc.inner().state.lock();
        return (*state)->is_container_deleted(in_doc_->idx);
    }
    if (!attached_) {
        return false;
    }
    auto guard = attached_->doc->state.lock();
    return (*guard)->is_container_deleted(attached_->idx);
}

std::optional<KivoValue> MapHandler::get(std::string_view key) const {
    if (in_doc_) {
        auto state = in_doc_->doc.inner().state.lock();
        const KivoValue value = (*state)->get_container_value(in_doc_->idx);
        const KivoValue* found = value.as_map() ? value.as_map()->find(key) : nullptr;
        return found ? std::optional<KivoValue>(*found) : std::nullopt;
    }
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

MapHandler MapHandler::in_doc(KivoDoc doc, ContainerID id) {
    const ContainerIdx idx = doc.arena().register_container(id);
    MapHandler h;
    h.in_doc_ = std::make_shared<const InDoc>(InDoc{std::move(doc), std::move(id), idx});
    return h;
}

std::optional<ContainerID> MapHandler::id() const {
    if (in_doc_) {
        return in_doc_->id;
    }
    if (attached_) {
        return attached_->id;
    }
    return std::nullopt;
}

std::expected<void, KivoError> MapHandler::insert(std::string_view key, KivoValue value) const {
    if (in_doc_) {
        return in_doc_->doc.with_txn([&](Transaction& txn) { return insert_with_txn(txn, key, value); });
    }
    if (attached_) {
        return std::unexpected(KivoError(KivoError::MisuseDetachedContainer{"inner_state"}));
    }
    std::lock_guard lock(detached_->mutex);
    detached_->values.insert_or_assign(std::string(key), std::move(value));
    return {};
}

std::expected<void, KivoError> MapHandler::insert_with_txn(Transaction& txn, std::string_view key,
                                                           KivoValue value) const {
    if (value.is_container()) {
        return std::unexpected(
            KivoError(KivoError::ArgErr{"Cannot insert a KivoValue::Container directly. To create child "
                                        "container, use insert_container"}));
    }
    if (auto current = get(key); current && *current == value) {
        return {};
    }
    if (!in_doc_) {
        return std::unexpected(KivoError(KivoError::MisuseDetachedContainer{"inner_state"}));
    }
    return txn.apply_local_op(in_doc_->doc.inner(), in_doc_->idx,
                              RawOpContent(MapSet{InternalString(key), value}),
                              EventHint(EventHint::Map{InternalString(key), value}));
}

std::expected<void, KivoError> MapHandler::delete_key(std::string_view key) const {
    if (in_doc_) {
        return in_doc_->doc.with_txn([&](Transaction& txn) { return delete_with_txn(txn, key); });
    }
    if (attached_) {
        return std::unexpected(KivoError(KivoError::MisuseDetachedContainer{"inner_state"}));
    }
    std::lock_guard lock(detached_->mutex);
    if (auto it = detached_->values.find(key); it != detached_->values.end()) {
        detached_->values.erase(it);
    }
    return {};
}

std::expected<void, KivoError> MapHandler::delete_with_txn(Transaction& txn, std::string_view key) const {
    if (!in_doc_) {
        return std::unexpected(KivoError(KivoError::MisuseDetachedContainer{"inner_state"}));
    }
    return txn.apply_local_op(in_doc_->doc.inner(), in_doc_->idx,
                              RawOpContent(MapSet{InternalString(key), std::nullopt}),
                              EventHint(EventHint::Map{InternalString(key), std::nullopt}));
}

std::expected<MapHandler, KivoError> MapHandler::insert_container(std::string_view key,
                                                                  const MapHandler& child) const {
    if (!in_doc_) {
        return std::unexpected(KivoError(KivoError::MisuseDetachedContainer{"inner_state"}));
    }
    std::optional<MapHandler> attached;
    auto r = in_doc_->doc.with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
        const ContainerID id = ContainerID::new_normal(txn.next_id(), ContainerType::Map);
        const KivoValue ref(id);
        if (auto set = txn.apply_local_op(in_doc_->doc.inner(), in_doc_->idx,
                                          RawOpContent(MapSet{InternalString(key), ref}),
                                          EventHint(EventHint::Map{InternalString(key), ref}));
            !set) {
            return set;
        }
        MapHandler made = in_doc(in_doc_->doc, id);
        std::map<std::string, KivoValue, std::less<>> entries;
        if (child.detached_) {
            std::lock_guard lock(child.detached_->mutex);
            entries = child.detached_->values;
        }
        for (const auto& [k, v] : entries) {
            if (auto w = made.insert_with_txn(txn, k, v); !w) {
                return w;
            }
        }
        attached = std::move(made);
        return {};
    });
    if (!r) {
        return std::unexpected(r.error());
    }
    return std::move(*attached);
}

} // namespace kivo
