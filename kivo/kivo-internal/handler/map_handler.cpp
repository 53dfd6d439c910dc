#include "kivo-internal/handler/map_handler.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/state/map_state.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

namespace {

KivoError container_value_refused() {
    return KivoError(KivoError::ArgErr{
        "Cannot insert a KivoValue::Container directly. To create child container, use insert_container"});
}

KivoError expected_handler(const KivoValue& found) {
    return KivoError(KivoError::ArgErr{"Expected Handler but found " + found.debug_string()});
}

} // namespace

// ---- the common handler interface ----------------------------------------------------

Handler MapHandler::to_handler() const {
    return Handler(*this);
}

std::optional<MapHandler> MapHandler::from_handler(const Handler& h) {
    if (const MapHandler* m = h.as_map()) {
        return *m;
    }
    return std::nullopt;
}

std::expected<MapHandler, KivoError> MapHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                        const ContainerID& id) const {
    AttachScope scope(txn, id);
    MapHandler made(BasicHandler::new_in(id, parent.doc()));
    return attach_entries(txn, inner_.detached(), basic(), made);
}

KivoValue MapHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    std::lock_guard lock(inner_.detached()->mutex);
    KivoMapValue::Map out;
    for (const auto& [key, v] : inner_.detached()->value) {
        out.emplace(key, v.to_value());
    }
    return KivoValue(std::move(out));
}

KivoValue MapHandler::get_deep_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_deep_value();
    }
    std::vector<std::pair<std::string, ValueOrHandler>> entries;
    {
        std::lock_guard lock(inner_.detached()->mutex);
        entries.assign(inner_.detached()->value.begin(), inner_.detached()->value.end());
    }
    KivoMapValue::Map out;
    for (const auto& [key, v] : entries) {
        out.emplace(key, v.get_deep_value());
    }
    return KivoValue(std::move(out));
}

// ---- changes -------------------------------------------------------------------------------

std::expected<void, KivoError> MapHandler::insert(std::string_view key, KivoValue value) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return insert_with_txn(txn, key, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.insert_or_assign(std::string(key), ValueOrHandler(std::move(value)));
    return {};
}

std::expected<void, KivoError> MapHandler::insert_with_txn(Transaction& txn, std::string_view key,
                                                           KivoValue value) const {
    if (value.is_container()) {
        return std::unexpected(container_value_refused());
    }
    if (auto current = get(key); current && *current == value) {
        return {};
    }
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    return txn.apply_local_op(b->inner(), b->container_idx(),
                              RawOpContent(MapSet{InternalString(key), value}),
                              EventHint(EventHint::Map{InternalString(key), value}));
}

std::expected<Handler, KivoError> MapHandler::insert_container(std::string_view key,
                                                               const Handler& child) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return insert_container_with_txn(txn, key, child); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.insert_or_assign(std::string(key), ValueOrHandler(child.to_handler()));
    return child;
}

std::expected<Handler, KivoError>
MapHandler::insert_container_with_txn(Transaction& txn, std::string_view key, const Handler& child) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    if (auto ok = check_insertable(child, *b); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    const ContainerID id = ContainerID::new_normal(txn.next_id(), child.c_type());
    const KivoValue ref(id);
    if (auto r =
            txn.apply_local_op(b->inner(), b->container_idx(), RawOpContent(MapSet{InternalString(key), ref}),
                               EventHint(EventHint::Map{InternalString(key), ref}));
        !r) {
        return std::unexpected(std::move(r.error()));
    }
    return child.attach(txn, *b, id);
}

std::expected<void, KivoError> MapHandler::delete_key(std::string_view key) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return delete_with_txn(txn, key); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    if (auto it = inner_.detached()->value.find(std::string(key)); it != inner_.detached()->value.end()) {
        inner_.detached()->value.erase(it);
    }
    return {};
}

std::expected<void, KivoError> MapHandler::delete_with_txn(Transaction& txn, std::string_view key) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    return txn.apply_local_op(b->inner(), b->container_idx(),
                              RawOpContent(MapSet{InternalString(key), std::nullopt}),
                              EventHint(EventHint::Map{InternalString(key), std::nullopt}));
}

std::expected<void, KivoError> MapHandler::clear() const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return clear_with_txn(txn); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.clear();
    return {};
}

std::expected<void, KivoError> MapHandler::clear_with_txn(Transaction& txn) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    std::vector<InternalString> keys = with_state_of<MapState>(*b, [](MapState& m) {
        std::vector<InternalString> all;
        all.reserve(m.entries().size());
        for (const auto& [key, entry] : m.entries()) {
            all.push_back(key);
        }
        return all;
    });
    for (const InternalString& key : keys) {
        if (auto r = delete_with_txn(txn, key.as_str()); !r) {
            return r;
        }
    }
    return {};
}

// ---- reads -----------------------------------------------------------------------------------

std::optional<KivoValue> MapHandler::get(std::string_view key) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<MapState>(*b, [&](MapState& m) { return m.get(key); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto it = inner_.detached()->value.find(std::string(key));
    if (it == inner_.detached()->value.end()) {
        return std::nullopt;
    }
    return it->second.to_value();
}

std::optional<ValueOrHandler> MapHandler::get_(std::string_view key) const {
    if (const BasicHandler* b = basic()) {
        std::optional<KivoValue> v = with_state_of<MapState>(*b, [&](MapState& m) { return m.get(key); });
        if (!v) {
            return std::nullopt;
        }
        if (const ContainerID* c = v->as_container()) {
            return ValueOrHandler(create_handler(*b, *c));
        }
        return ValueOrHandler(std::move(*v));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto it = inner_.detached()->value.find(std::string(key));
    if (it == inner_.detached()->value.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::size_t MapHandler::len() const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<MapState>(*b, [](MapState& m) { return m.size(); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return inner_.detached()->value.size();
}

std::vector<InternalString> MapHandler::keys() const {
    std::vector<InternalString> out;
    if (const BasicHandler* b = basic()) {
        with_state_of<MapState>(*b, [&](MapState& m) {
            out.reserve(m.size());
            for (const auto& [key, entry] : m.entries()) {
                if (entry.value) {
                    out.push_back(key);
                }
            }
        });
        return out;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    out.reserve(inner_.detached()->value.size());
    for (const auto& [key, v] : inner_.detached()->value) {
        out.emplace_back(key);
    }
    return out;
}

std::vector<ValueOrHandler> MapHandler::values() const {
    std::vector<ValueOrHandler> out;
    if (const BasicHandler* b = basic()) {
        std::vector<KivoValue> plain;
        with_state_of<MapState>(*b, [&](MapState& m) {
            plain.reserve(m.size());
            for (const auto& [key, entry] : m.entries()) {
                if (entry.value) {
                    plain.push_back(*entry.value);
                }
            }
        });
        out.reserve(plain.size());
        for (KivoValue& v : plain) {
            if (const ContainerID* c = v.as_container()) {
                out.emplace_back(create_handler(*b, *c));
            } else {
                out.emplace_back(std::move(v));
            }
        }
        return out;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    out.reserve(inner_.detached()->value.size());
    for (const auto& [key, v] : inner_.detached()->value) {
        out.push_back(v);
    }
    return out;
}

std::optional<PeerID> MapHandler::get_last_editor(std::string_view key) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::nullopt;
    }
    return with_state_of<MapState>(*b, [&](MapState& m) { return m.get_last_edit_peer(key); });
}

std::expected<Handler, KivoError> MapHandler::get_child_handler(std::string_view key) const {
    if (const BasicHandler* b = basic()) {
        std::optional<KivoValue> v = with_state_of<MapState>(*b, [&](MapState& m) { return m.get(key); });
        if (!v) {
            return std::unexpected(KivoError(KivoError::NotFoundError{"key " + std::string(key)}));
        }
        if (const ContainerID* c = v->as_container()) {
            return create_handler(*b, *c);
        }
        return std::unexpected(expected_handler(*v));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto it = inner_.detached()->value.find(std::string(key));
    if (it == inner_.detached()->value.end()) {
        return std::unexpected(KivoError(KivoError::NotFoundError{"key " + std::string(key)}));
    }
    if (const Handler* h = it->second.as_handler()) {
        return *h;
    }
    return std::unexpected(expected_handler(*it->second.as_value()));
}

std::expected<KivoValue, KivoError> MapHandler::get_deep_value_with_id() const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("get_deep_value_with_id"));
    }
    return b->get_deep_value_with_id();
}

void MapHandler::for_each_for_path(const std::function<bool(ValueOrHandler)>& f) const {
    if (const BasicHandler* b = basic()) {
        std::vector<KivoValue> plain;
        with_state_of<MapState>(*b, [&](MapState& m) {
            plain.reserve(m.size());
            for (const auto& [key, entry] : m.entries()) {
                if (entry.value) {
                    plain.push_back(*entry.value);
                }
            }
        });
        for (KivoValue& v : plain) {
            const ContainerID* c = v.as_container();
            if (f(c ? ValueOrHandler(create_handler(*b, *c)) : ValueOrHandler(std::move(v)))) {
                return;
            }
        }
        return;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    for (const auto& [key, v] : inner_.detached()->value) {
        if (f(v)) {
            return;
        }
    }
}

} // namespace kivo
