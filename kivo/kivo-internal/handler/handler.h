#pragma once
// Handler: any container handler, tagged by kind. The discriminants equal
// those of ContainerType: Text 0, Map 1, List 2, MovableList 3, Tree 4,
// Counter 5, Unknown 6.
//
// How a handler kind plugs into the frame:
//   - it holds a MaybeDetached<its detached value> (basic_handler.h), or
//     only a BasicHandler when it cannot be detached;
//   - it answers the HandlerTrait concept below (to_handler, from_handler,
//     attach, get_attached, get_value, get_deep_value, doc) plus id,
//     container_idx, is_attached, basic, same_as, is_deleted and clear;
//   - its attached reads use with_state_of<ItsState>(basic, f) and its
//     changes basic.with_txn(f) (handler_state.h, basic_handler.h); a
//     `_with_txn` operation on a detached handler answers
//     misuse_detached("inner_state");
//   - attach(txn, parent, id) writes the handler's content (detached: the
//     local value; attached: its current value) into the new container `id`
//     of parent's document inside txn, nested children through the
//     parent's insert_container_with_txn, and for a detached handler stores
//     the new BasicHandler in the handle's `attached` field.

#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/handler/tree_counter_handler.h"

#include <concepts>
#include <optional>
#include <ostream>
#include <variant>

namespace kivo {

class Handler {
public:
    using Variant = std::variant<TextHandler, MapHandler, ListHandler, MovableListHandler, TreeHandler,
                                 CounterHandler, UnknownHandler>;

    template <class H>
    requires std::is_constructible_v<Variant, H&&> &&
        (!std::is_same_v<std::remove_cvref_t<H>, Handler>)Handler(H&& h)
        : v_(std::forward<H>(h)) {} // NOLINT: every typed handler is a Handler

    // Registers `id` in the document's arena; the kind is the id's.
    [[nodiscard]] static Handler new_attached(ContainerID id, const KivoDoc& doc);
    // A new, empty detached handler. The unknown kind cannot be detached
    // (a broken invariant of the caller).
    [[nodiscard]] static Handler new_detached(ContainerType kind);

    // The attached id, or the placeholder id when detached.
    [[nodiscard]] ContainerID id() const;
    // The kind; for an unknown handler the type in its id.
    [[nodiscard]] ContainerType c_type() const;
    // The attached index, or kDetachedContainerIdx when detached.
    [[nodiscard]] ContainerIdx container_idx() const;
    [[nodiscard]] bool is_attached() const;
    [[nodiscard]] bool is_deleted() const;
    [[nodiscard]] const BasicHandler* basic() const;
    // The kind's clear; an unknown handler succeeds without change.
    [[nodiscard]] std::expected<void, KivoError> clear() const;

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const { return *this; }
    [[nodiscard]] static std::optional<Handler> from_handler(const Handler& h) { return h; }
    [[nodiscard]] std::expected<Handler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                           const ContainerID& id) const;
    [[nodiscard]] std::optional<Handler> get_attached() const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class H>
    [[nodiscard]] const H* as() const {
        return std::get_if<H>(&v_);
    }
    [[nodiscard]] const MapHandler* as_map() const { return as<MapHandler>(); }
    [[nodiscard]] const ListHandler* as_list() const { return as<ListHandler>(); }
    [[nodiscard]] const TextHandler* as_text() const { return as<TextHandler>(); }
    [[nodiscard]] const MovableListHandler* as_movable_list() const { return as<MovableListHandler>(); }
    [[nodiscard]] const TreeHandler* as_tree() const { return as<TreeHandler>(); }
    [[nodiscard]] const CounterHandler* as_counter() const { return as<CounterHandler>(); }
    [[nodiscard]] const UnknownHandler* as_unknown() const { return as<UnknownHandler>(); }

    // The same container of the same document, or the same detached handle.
    bool operator==(const Handler& o) const;

private:
    Variant v_;
};

// "Handler(<kind>, <id>)" with "detached" for a detached handler.
std::ostream& operator<<(std::ostream& os, const Handler& h);

// The handler of the container `id` of the document `basic` belongs to.
[[nodiscard]] Handler create_handler(const BasicHandler& basic, ContainerID id);

template <class H>
concept HandlerTrait = requires(const H& h, Transaction& txn, const BasicHandler& parent,
                                const ContainerID& id, const Handler& any) {
    { h.to_handler() } -> std::same_as<Handler>;
    { H::from_handler(any) } -> std::same_as<std::optional<H>>;
    { h.attach(txn, parent, id) } -> std::same_as<std::expected<H, KivoError>>;
    { h.get_attached() } -> std::same_as<std::optional<H>>;
    { h.get_value() } -> std::same_as<KivoValue>;
    { h.get_deep_value() } -> std::same_as<KivoValue>;
    { h.doc() } -> std::same_as<std::optional<KivoDoc>>;
    { h.id() } -> std::same_as<ContainerID>;
    { h.is_attached() } -> std::same_as<bool>;
    { h.is_deleted() } -> std::same_as<bool>;
    { h.clear() } -> std::same_as<std::expected<void, KivoError>>;
};

} // namespace kivo
