#pragma once
// The map container's handler: a set of string keys, each holding a plain
// value or a child container.
//
// Detached: the entries live in the handle's hash map (a child container
// as a copy of its handler); nothing is recorded anywhere. Attached: every
// change is a map set (a present value) or deletion (an absent value)
// recorded in the document's open transaction with a map event hint; reads
// look at the map state, where a deleted key stays with an absent value and
// keys run in ascending order.
//
// Thread safety: as every handler (basic_handler.h).

#include "kivo-internal/handler/basic_handler.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo {

class ValueOrHandler;

class MapHandler : public TypedHandler<MapHandler, std::unordered_map<std::string, ValueOrHandler>,
                                       ContainerType::Kind::Map> {
public:
    using Base =
        TypedHandler<MapHandler, std::unordered_map<std::string, ValueOrHandler>, ContainerType::Kind::Map>;

    explicit MapHandler(BasicHandler basic) : Base(std::move(basic)) {}
    // A detached map with no entries.

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<MapHandler> from_handler(const Handler& h);
    // Writes this map's content into the new container `id` of the parent's
    // document inside `txn`; gives the new container's handler and, for a
    // detached map, records it in the handle.
    [[nodiscard]] std::expected<MapHandler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                              const ContainerID& id) const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;

    // ---- changes ----
    [[nodiscard]] std::expected<void, KivoError> insert(std::string_view key, KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> insert_with_txn(Transaction& txn, std::string_view key,
                                                                 KivoValue value) const;
    // Detached: stores a copy of the child and gives the child back.
    // Attached: a new child container under the key holding the child's
    // content; gives the new container's handler.
    [[nodiscard]] std::expected<Handler, KivoError> insert_container(std::string_view key,
                                                                     const Handler& child) const;
    [[nodiscard]] std::expected<Handler, KivoError>
    insert_container_with_txn(Transaction& txn, std::string_view key, const Handler& child) const;
    [[nodiscard]] std::expected<void, KivoError> delete_key(std::string_view key) const;
    [[nodiscard]] std::expected<void, KivoError> delete_with_txn(Transaction& txn,
                                                                 std::string_view key) const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;
    [[nodiscard]] std::expected<void, KivoError> clear_with_txn(Transaction& txn) const;

    // ---- reads ----
    // A child reads as the container value of its id (the placeholder id
    // for a detached child).
    [[nodiscard]] std::optional<KivoValue> get(std::string_view key) const;
    // A child container as its handler.
    [[nodiscard]] std::optional<ValueOrHandler> get_(std::string_view key) const;
    [[nodiscard]] bool contains_key(std::string_view key) const { return get(key).has_value(); }
    [[nodiscard]] std::size_t len() const;
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    // Attached: ascending key order; detached: the hash map's order.
    [[nodiscard]] std::vector<InternalString> keys() const;
    [[nodiscard]] std::vector<ValueOrHandler> values() const;
    [[nodiscard]] std::optional<PeerID> get_last_editor(std::string_view key) const;
    // The child container under the key; ArgErr for a plain value, NotFound
    // for a key holding nothing.
    [[nodiscard]] std::expected<Handler, KivoError> get_child_handler(std::string_view key) const;
    [[nodiscard]] std::expected<KivoValue, KivoError> get_deep_value_with_id() const;

    // Each present value in order (see for_each_for_path in doc_path_value.h);
    // f answers true to stop. Attached: collected under the state lock, f
    // runs without it. Detached: f runs under the handle's lock.
    void for_each_for_path(const std::function<bool(ValueOrHandler)>& f) const;

private:
    friend Base;
    explicit MapHandler(MaybeDetached<DetachedValue> inner) : Base(std::move(inner)) {}
};

} // namespace kivo
