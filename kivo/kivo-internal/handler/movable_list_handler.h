#pragma once
// The movable list's handler: a sequence whose elements keep their
// identity when moved or set.
//
// Detached, the handler owns a vector of entries under its own mutex and
// its changes are plain vector edits. Attached, every read goes to the
// container's MovableListState under the document's state lock, and every
// change becomes one single-element list operation in the document's open
// transaction (the automatic forms open it when needed).
//
// Indices. Callers and results use user indices (visible elements). The
// operations carry op indices (every position of the sequence, also the
// ones left behind by moves). A user index i converts to the number of
// positions before element i, or to the op length when i is the user
// length.
//
// Locks: reads take the state lock (kind STATE) for their length; the
// _with_txn changes take it to look positions up and release it before
// Transaction::apply_local_op, which takes it again; the automatic forms
// hold the transaction slot (kind TXN) around the whole change.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/cursor.h"
#include "kivo-internal/handler/basic_handler.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivo {

class MovableListState;
class ValueOrHandler;
struct ListDiff;

class MovableListHandler
    : public TypedHandler<MovableListHandler, std::vector<ValueOrHandler>, ContainerType::Kind::MovableList> {
public:
    using Base =
        TypedHandler<MovableListHandler, std::vector<ValueOrHandler>, ContainerType::Kind::MovableList>;

    explicit MovableListHandler(BasicHandler basic) : Base(std::move(basic)) {}
    // The movable list `id` of `doc`, registered in its arena.
    [[nodiscard]] static MovableListHandler new_attached(const KivoDoc& doc, const ContainerID& id);

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<MovableListHandler> from_handler(const Handler& h);
    // Writes the elements (detached: the local ones; attached: the current
    // ones) into the new movable list `id` of parent's document inside
    // `txn`, children through insert_container_with_txn; a detached list
    // keeps the new handler (get_attached).
    [[nodiscard]] std::expected<MovableListHandler, KivoError>
    attach(Transaction& txn, const BasicHandler& parent, const ContainerID& id) const;

    // The container's id; detached: the placeholder (peer all ones,
    // counter 0).

    // ---- changes inside an explicit transaction (attached only) ----
    [[nodiscard]] std::expected<void, KivoError> insert_with_txn(Transaction& txn, std::size_t pos,
                                                                 KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> push_with_txn(Transaction& txn, KivoValue value) const;
    // A new empty child container of `kind` at `pos`; its id is the
    // inserting operation's id.
    [[nodiscard]] std::expected<ContainerID, KivoError>
    insert_new_container_with_txn(Transaction& txn, std::size_t pos, ContainerType kind) const;
    // The child handler's content written into a new container at `pos`
    // (the frame's attach); the attached child.
    [[nodiscard]] std::expected<Handler, KivoError>
    insert_container_with_txn(Transaction& txn, std::size_t pos, const Handler& child) const;
    [[nodiscard]] std::expected<void, KivoError> delete_with_txn(Transaction& txn, std::size_t pos,
                                                                 std::size_t len) const;
    [[nodiscard]] std::expected<void, KivoError> clear_with_txn(Transaction& txn) const;
    [[nodiscard]] std::expected<std::optional<KivoValue>, KivoError> pop_with_txn(Transaction& txn) const;
    [[nodiscard]] std::expected<void, KivoError> set_with_txn(Transaction& txn, std::size_t index,
                                                              KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> move_with_txn(Transaction& txn, std::size_t from,
                                                               std::size_t to) const;

    // ---- automatic forms (detached: the local entries) ----
    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t pos, KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> push(KivoValue value) const;
    [[nodiscard]] std::expected<ContainerID, KivoError> insert_new_container(std::size_t pos,
                                                                             ContainerType kind) const;
    // Detached: the child handler itself is kept, as for a list.
    [[nodiscard]] std::expected<Handler, KivoError> insert_container(std::size_t pos,
                                                                     const Handler& child) const;
    [[nodiscard]] std::expected<void, KivoError> set(std::size_t index, KivoValue value) const;
    // A new container with the child's content in place of the element at
    // `pos` (attached: a set of that element to the new container's id,
    // then attach; a position without element is OutOfBound with an empty
    // info). Detached: the child handler itself replaces the element.
    [[nodiscard]] std::expected<Handler, KivoError> set_container(std::size_t pos,
                                                                  const Handler& child) const;
    [[nodiscard]] std::expected<Handler, KivoError> set_container_with_txn(Transaction& txn, std::size_t pos,
                                                                           const Handler& child) const;
    [[nodiscard]] std::expected<void, KivoError> mov(std::size_t from, std::size_t to) const;
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len) const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;
    [[nodiscard]] std::expected<std::optional<KivoValue>, KivoError> pop() const;
    [[nodiscard]] std::expected<std::optional<ValueOrHandler>, KivoError> pop_() const;

    // ---- reads ----
    [[nodiscard]] std::size_t len() const;
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    // A child reads as its container value; none past the end.
    [[nodiscard]] std::optional<KivoValue> get(std::size_t index) const;
    // A child reads as its handler on the same document.
    [[nodiscard]] std::optional<ValueOrHandler> get_(std::size_t index) const;
    [[nodiscard]] std::expected<ValueOrHandler, KivoError> get_child_handler(std::size_t index) const;
    // Anchored at the element's position id: a later move of the element
    // leaves the cursor where the element stood.
    [[nodiscard]] std::optional<Cursor> get_cursor(std::size_t pos, Side side) const;
    [[nodiscard]] std::optional<PeerID> get_creator_at(std::size_t index) const;
    [[nodiscard]] std::optional<PeerID> get_last_mover_at(std::size_t index) const;
    [[nodiscard]] std::optional<PeerID> get_last_editor_at(std::size_t index) const;
    [[nodiscard]] std::expected<KivoValue, KivoError> get_deep_value_with_id() const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] std::size_t op_index_to_user_index(std::size_t op_index) const;
    [[nodiscard]] std::string log_internal_state() const;

    // Writes the delta's result as single-element operations; child
    // containers the delta deletes in one place and inserts in another
    // are moved, new ones are made empty and entered in `remap`.
    [[nodiscard]] std::expected<void, KivoError>
    apply_delta(ListDiff delta, std::unordered_map<ContainerID, ContainerID>& remap) const;

private:
    friend Base;
    explicit MovableListHandler(MaybeDetached<DetachedValue> inner) : Base(std::move(inner)) {}
};

} // namespace kivo
