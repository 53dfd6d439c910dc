#pragma once
// The list container's handler: a sequence of plain values and child
// containers addressed by position.
//
// Detached: the elements live in the handle's vector (a child container as
// a copy of its handler). Attached: elements live in the list state, each
// with the ID of the operation that inserted it; an insertion records one
// element, a deletion names the deleted element's ID (ranges are written
// one element at a time and merged into runs by the transaction). Cursors
// anchor to those IDs.
//
// Thread safety: as every handler (basic_handler.h).

#include "kivo-internal/cursor.h"
#include "kivo-internal/handler/basic_handler.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace kivo {

class ValueOrHandler;

class ListHandler : public TypedHandler<ListHandler, std::vector<ValueOrHandler>, ContainerType::Kind::List> {
public:
    using Base = TypedHandler<ListHandler, std::vector<ValueOrHandler>, ContainerType::Kind::List>;

    explicit ListHandler(BasicHandler basic) : Base(std::move(basic)) {}

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<ListHandler> from_handler(const Handler& h);
    [[nodiscard]] std::expected<ListHandler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                               const ContainerID& id) const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;

    // ---- changes (positions and lengths count elements) ----
    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t pos, KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> insert_with_txn(Transaction& txn, std::size_t pos,
                                                                 KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> push(KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> push_with_txn(Transaction& txn, KivoValue value) const;
    [[nodiscard]] std::expected<Handler, KivoError> insert_container(std::size_t pos,
                                                                     const Handler& child) const;
    [[nodiscard]] std::expected<Handler, KivoError>
    insert_container_with_txn(Transaction& txn, std::size_t pos, const Handler& child) const;
    [[nodiscard]] std::expected<void, KivoError> delete_range(std::size_t pos, std::size_t len) const;
    [[nodiscard]] std::expected<void, KivoError> delete_with_txn(Transaction& txn, std::size_t pos,
                                                                 std::size_t len) const;
    [[nodiscard]] std::expected<std::optional<KivoValue>, KivoError> pop() const;
    [[nodiscard]] std::expected<std::optional<KivoValue>, KivoError> pop_with_txn(Transaction& txn) const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;
    [[nodiscard]] std::expected<void, KivoError> clear_with_txn(Transaction& txn) const;

    // ---- reads ----
    [[nodiscard]] std::optional<KivoValue> get(std::size_t index) const;
    [[nodiscard]] std::optional<ValueOrHandler> get_(std::size_t index) const;
    [[nodiscard]] std::size_t len() const;
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    // None when detached or out of range.
    [[nodiscard]] std::optional<ID> get_id_at(std::size_t pos) const;
    // None when detached.
    [[nodiscard]] std::optional<Cursor> get_cursor(std::size_t pos, Side side) const;
    [[nodiscard]] std::expected<Handler, KivoError> get_child_handler(std::size_t index) const;
    [[nodiscard]] std::expected<KivoValue, KivoError> get_deep_value_with_id() const;

    // Each element in order; f answers true to stop (see MapHandler).
    void for_each_for_path(const std::function<bool(ValueOrHandler)>& f) const;
    // Each element's value in order, read in place under the document's
    // state lock: f must not call into the document.
    void for_each_value(const std::function<void(const KivoValue&)>& f) const;

private:
    friend Base;
    explicit ListHandler(MaybeDetached<DetachedValue> inner) : Base(std::move(inner)) {}
};

} // namespace kivo
