#include "kivo-internal/handler/movable_list_handler.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/state/container_state.h"
#include "kivo-internal/state/movable_list_state.h"
#include "kivo-internal/value_or_handler.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <unordered_set>

namespace kivo {

namespace {

using MlUnit = MovableListState::IndexUnit;

KivoError movable_out_of_bound(std::size_t pos, std::size_t len,
                               std::source_location at = std::source_location::current()) {
    return KivoError(KivoError::OutOfBound{
        pos, len, std::string("Position: ") + at.file_name() + ":" + std::to_string(at.line())});
}

KivoError movable_detached(const char* method) {
    return KivoError(KivoError::MisuseDetachedContainer{method});
}

std::size_t to_op_index(const MovableListState& s, std::size_t user_index) {
    const auto op = s.convert_index(user_index, MlUnit::User, MlUnit::Op);
    if (!op) {
        panic("a movable-list user index past the end was converted");
    }
    return *op;
}

std::string expected_container_text(std::size_t index, const KivoValue& found) {
    return "Expected container at index " + std::to_string(index) + ", but found " + found.debug_string();
}

} // namespace

MovableListHandler MovableListHandler::new_attached(const KivoDoc& doc, const ContainerID& id) {
    return MovableListHandler(BasicHandler::new_in(id, doc));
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

std::expected<MovableListHandler, KivoError>
MovableListHandler::attach(Transaction& txn, const BasicHandler& parent, const ContainerID& id) const {
    AttachScope scope(txn, id);
    MovableListHandler made(BasicHandler::new_in(id, parent.doc()));
    return attach_entries(txn, inner_.detached(), basic(), made);
}

namespace {

template <typename F>
decltype(auto) ml_with_state(const BasicHandler& b, F&& f) {
    return with_state_of<MovableListState>(b, std::forward<F>(f));
}

std::expected<void, KivoError> ml_apply(const BasicHandler& b, Transaction& txn, RawOpContent content,
                                        EventHint hint) {
    return txn.apply_local_op(b.inner(), b.container_idx(), std::move(content), std::move(hint));
}

} // namespace

// ---- changes inside a transaction ------------------------------------------------

std::expected<void, KivoError> MovableListHandler::insert_with_txn(Transaction& txn, std::size_t pos,
                                                                   KivoValue value) const {
    const std::size_t n = len();
    if (pos > n) {
        return std::unexpected(movable_out_of_bound(pos, n));
    }
    if (value.is_container()) {
        return std::unexpected(
            KivoError(KivoError::ArgErr{"Cannot insert a KivoValue::Container directly. To create child "
                                        "container, use insert_container"}));
    }
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }
    const std::size_t op_pos =
        ml_with_state(*basic(), [&](const MovableListState& s) { return to_op_index(s, pos); });
    std::vector<KivoValue> values{std::move(value)};
    return ml_apply(*basic(), txn,
                    RawOpContent(ListOp(ListOp::Insert{ListSlice::from_values(std::move(values)), op_pos})),
                    EventHint(EventHint::InsertList{1, pos}));
}

std::expected<void, KivoError> MovableListHandler::push_with_txn(Transaction& txn, KivoValue value) const {
    return insert_with_txn(txn, len(), std::move(value));
}

std::expected<ContainerID, KivoError>
MovableListHandler::insert_new_container_with_txn(Transaction& txn, std::size_t pos,
                                                  ContainerType kind) const {
    const std::size_t n = len();
    if (pos > n) {
        return std::unexpected(movable_out_of_bound(pos, n));
    }
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }
    const std::size_t op_pos =
        ml_with_state(*basic(), [&](const MovableListState& s) { return to_op_index(s, pos); });
    const ContainerID child = ContainerID::new_normal(txn.next_id(), kind);
    std::vector<KivoValue> values{KivoValue(child)};
    if (auto r =
            ml_apply(*basic(), txn,
                     RawOpContent(ListOp(ListOp::Insert{ListSlice::from_values(std::move(values)), op_pos})),
                     EventHint(EventHint::InsertList{1, pos}));
        !r) {
        return std::unexpected(r.error());
    }
    return child;
}

std::expected<Handler, KivoError>
MovableListHandler::insert_container_with_txn(Transaction& txn, std::size_t pos, const Handler& child) const {
    const std::size_t n = len();
    if (pos > n) {
        return std::unexpected(movable_out_of_bound(pos, n));
    }
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }
    if (auto ok = check_insertable(child, *b); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    const std::size_t op_pos =
        ml_with_state(*b, [&](const MovableListState& s) { return to_op_index(s, pos); });
    const ContainerID id = ContainerID::new_normal(txn.next_id(), child.c_type());
    std::vector<KivoValue> values{KivoValue(id)};
    if (auto r = ml_apply(
            *b, txn, RawOpContent(ListOp(ListOp::Insert{ListSlice::from_values(std::move(values)), op_pos})),
            EventHint(EventHint::InsertList{1, pos}));
        !r) {
        return std::unexpected(std::move(r.error()));
    }
    return child.attach(txn, *b, id);
}

std::expected<void, KivoError> MovableListHandler::delete_with_txn(Transaction& txn, std::size_t pos,
                                                                   std::size_t count) const {
    if (count == 0) {
        return {};
    }
    const std::size_t n = len();
    if (pos + count > n) {
        return std::unexpected(movable_out_of_bound(pos + count, n));
    }
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }
    // Every id and position before anything is deleted: position k is
    // lowered by k, the k elements before it being gone by then.
    std::vector<std::pair<ID, std::size_t>> targets;
    targets.reserve(count);
    ml_with_state(*basic(), [&](const MovableListState& s) {
        for (std::size_t k = 0; k < count; ++k) {
            const auto id = s.list_item_op_id_at(pos + k, MlUnit::User);
            if (!id) {
                panic("a movable-list index below the length holds no element");
            }
            targets.emplace_back(*id, to_op_index(s, pos + k) - k);
        }
    });
    for (const auto& [id, op_pos] : targets) {
        if (auto r = ml_apply(*basic(), txn, RawOpContent(ListOp::new_del(id, std::int64_t(op_pos), 1)),
                              EventHint(EventHint::DeleteList{DeleteSpan{std::int64_t(pos), 1}}));
            !r) {
            return r;
        }
    }
    return {};
}

std::expected<void, KivoError> MovableListHandler::clear_with_txn(Transaction& txn) const {
    return delete_with_txn(txn, 0, len());
}

std::expected<std::optional<KivoValue>, KivoError> MovableListHandler::pop_with_txn(Transaction& txn) const {
    const std::size_t n = len();
    if (n == 0) {
        return std::optional<KivoValue>();
    }
    std::optional<KivoValue> last = get(n - 1);
    if (auto r = delete_with_txn(txn, n - 1, 1); !r) {
        return std::unexpected(r.error());
    }
    return last;
}

std::expected<void, KivoError> MovableListHandler::set_with_txn(Transaction& txn, std::size_t index,
                                                                KivoValue value) const {
    const std::size_t n = len();
    if (index >= n) {
        return std::unexpected(movable_out_of_bound(index, n));
    }
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("inner_state"));
    }
    const IdLp elem = ml_with_state(*basic(), [&](const MovableListState& s) {
        const auto e = s.get_elem_id_at(index, MlUnit::User);
        if (!e) {
            panic("a movable-list index below the length holds no element");
        }
        return *e;
    });
    KivoValue hint_value = value;
    return ml_apply(*basic(), txn, RawOpContent(ListOp(ListOp::Set{elem, std::move(value)})),
                    EventHint(EventHint::SetList{index, std::move(hint_value)}));
}

std::expected<void, KivoError> MovableListHandler::move_with_txn(Transaction& txn, std::size_t from,
                                                                 std::size_t to) const {
    if (from == to) {
        return {};
    }
    const std::size_t n = len();
    if (from >= n) {
        return std::unexpected(movable_out_of_bound(from, n));
    }
    if (to >= n) {
        return std::unexpected(movable_out_of_bound(to, n));
    }
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }
    struct Found {
        IdLp elem;
        KivoValue value;
        std::size_t from_op = 0;
        std::size_t to_op = 0;
    };
    Found f = ml_with_state(*basic(), [&](const MovableListState& s) {
        const auto e = s.element_at(from, MlUnit::User);
        if (!e) {
            panic("a movable-list index below the length holds no element");
        }
        return Found{e->first, e->second->value, to_op_index(s, from), to_op_index(s, to)};
    });
    return ml_apply(
        *basic(), txn,
        RawOpContent(ListOp(ListOp::Move{std::uint32_t(f.from_op), std::uint32_t(f.to_op), f.elem})),
        EventHint(EventHint::Move{std::move(f.value), std::uint32_t(from), std::uint32_t(to)}));
}

// ---- automatic forms -------------------------------------------------------------

std::expected<void, KivoError> MovableListHandler::insert(std::size_t pos, KivoValue value) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return insert_with_txn(txn, pos, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (pos > e.size()) {
        return std::unexpected(movable_out_of_bound(pos, e.size()));
    }
    e.insert(e.begin() + std::ptrdiff_t(pos), ValueOrHandler(std::move(value)));
    return {};
}

std::expected<void, KivoError> MovableListHandler::push(KivoValue value) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return push_with_txn(txn, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.emplace_back(std::move(value));
    return {};
}

std::expected<ContainerID, KivoError> MovableListHandler::insert_new_container(std::size_t pos,
                                                                               ContainerType kind) const {
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }
    std::optional<ContainerID> made;
    auto r = basic()->with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
        auto id = insert_new_container_with_txn(txn, pos, kind);
        if (!id) {
            return std::unexpected(id.error());
        }
        made = std::move(*id);
        return {};
    });
    if (!r) {
        return std::unexpected(r.error());
    }
    return std::move(*made);
}

std::expected<Handler, KivoError> MovableListHandler::insert_container(std::size_t pos,
                                                                       const Handler& child) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return insert_container_with_txn(txn, pos, child); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (pos > e.size()) {
        return std::unexpected(movable_out_of_bound(pos, e.size()));
    }
    e.insert(e.begin() + std::ptrdiff_t(pos), ValueOrHandler(child.to_handler()));
    return child;
}

std::expected<void, KivoError> MovableListHandler::set(std::size_t index, KivoValue value) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return set_with_txn(txn, index, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (index >= e.size()) {
        return std::unexpected(movable_out_of_bound(index, e.size()));
    }
    e[index] = ValueOrHandler(std::move(value));
    return {};
}

std::expected<Handler, KivoError>
MovableListHandler::set_container_with_txn(Transaction& txn, std::size_t pos, const Handler& child) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(movable_detached("inner_state"));
    }
    if (auto ok = check_insertable(child, *b); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    const ContainerID id = ContainerID::new_normal(txn.next_id(), child.c_type());
    // The state's lookup does not check the bound itself.
    const std::size_t n = len();
    std::optional<IdLp> elem;
    if (pos < n) {
        elem =
            ml_with_state(*b, [&](const MovableListState& s) { return s.get_elem_id_at(pos, MlUnit::User); });
    }
    if (!elem) {
        return std::unexpected(KivoError(KivoError::OutOfBound{pos, n, ""}));
    }
    if (auto r = ml_apply(*b, txn, RawOpContent(ListOp(ListOp::Set{*elem, KivoValue(id)})),
                          EventHint(EventHint::SetList{pos, KivoValue(id)}));
        !r) {
        return std::unexpected(std::move(r.error()));
    }
    return child.attach(txn, *b, id);
}

std::expected<Handler, KivoError> MovableListHandler::set_container(std::size_t pos,
                                                                    const Handler& child) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return set_container_with_txn(txn, pos, child); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (pos >= e.size()) {
        return std::unexpected(movable_out_of_bound(pos, e.size()));
    }
    e[pos] = ValueOrHandler(child.to_handler());
    return child;
}

std::expected<void, KivoError> MovableListHandler::mov(std::size_t from, std::size_t to) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return move_with_txn(txn, from, to); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (from >= e.size()) {
        return std::unexpected(movable_out_of_bound(from, e.size()));
    }
    if (to >= e.size()) {
        return std::unexpected(movable_out_of_bound(to, e.size()));
    }
    ValueOrHandler moved = std::move(e[from]);
    e.erase(e.begin() + std::ptrdiff_t(from));
    e.insert(e.begin() + std::ptrdiff_t(to), std::move(moved));
    return {};
}

std::expected<void, KivoError> MovableListHandler::delete_(std::size_t pos, std::size_t count) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return delete_with_txn(txn, pos, count); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (count == 0) {
        return {};
    }
    if (pos + count > e.size()) {
        return std::unexpected(movable_out_of_bound(pos + count, e.size()));
    }
    e.erase(e.begin() + std::ptrdiff_t(pos), e.begin() + std::ptrdiff_t(pos + count));
    return {};
}

std::expected<void, KivoError> MovableListHandler::clear() const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return clear_with_txn(txn); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.clear();
    return {};
}

std::expected<std::optional<KivoValue>, KivoError> MovableListHandler::pop() const {
    if (basic() != nullptr) {
        std::optional<KivoValue> out;
        auto r = basic()->with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
            auto popped = pop_with_txn(txn);
            if (!popped) {
                return std::unexpected(popped.error());
            }
            out = std::move(*popped);
            return {};
        });
        if (!r) {
            return std::unexpected(r.error());
        }
        return out;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (e.empty()) {
        return std::optional<KivoValue>();
    }
    KivoValue last = e.back().to_value();
    e.pop_back();
    return std::optional<KivoValue>(std::move(last));
}

std::expected<std::optional<ValueOrHandler>, KivoError> MovableListHandler::pop_() const {
    if (basic() != nullptr) {
        const std::size_t n = len();
        if (n == 0) {
            return std::optional<ValueOrHandler>();
        }
        std::optional<ValueOrHandler> last = get_(n - 1);
        auto r = basic()->with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
            auto popped = pop_with_txn(txn);
            if (!popped) {
                return std::unexpected(popped.error());
            }
            return {};
        });
        if (!r) {
            return std::unexpected(r.error());
        }
        return last;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& e = inner_.detached()->value;
    if (e.empty()) {
        return std::optional<ValueOrHandler>();
    }
    ValueOrHandler last = std::move(e.back());
    e.pop_back();
    return std::optional<ValueOrHandler>(std::move(last));
}

// ---- reads -----------------------------------------------------------------------

std::size_t MovableListHandler::len() const {
    if (basic() != nullptr) {
        return ml_with_state(*basic(), [](const MovableListState& s) { return s.len(); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return inner_.detached()->value.size();
}

std::optional<KivoValue> MovableListHandler::get(std::size_t index) const {
    if (basic() != nullptr) {
        return ml_with_state(*basic(), [&](const MovableListState& s) -> std::optional<KivoValue> {
            const KivoValue* v = s.get(index, MlUnit::User);
            return v ? std::optional<KivoValue>(*v) : std::nullopt;
        });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto& e = inner_.detached()->value;
    if (index >= e.size()) {
        return std::nullopt;
    }
    return e[index].to_value();
}

std::optional<ValueOrHandler> MovableListHandler::get_(std::size_t index) const {
    if (basic() != nullptr) {
        std::optional<KivoValue> v = get(index);
        if (!v) {
            return std::nullopt;
        }
        if (const ContainerID* c = v->as_container()) {
            return ValueOrHandler(create_handler(*basic(), *c));
        }
        return ValueOrHandler(std::move(*v));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto& e = inner_.detached()->value;
    if (index >= e.size()) {
        return std::nullopt;
    }
    return e[index];
}

std::expected<ValueOrHandler, KivoError> MovableListHandler::get_child_handler(std::size_t index) const {
    const std::size_t n = len();
    std::optional<ValueOrHandler> entry = get_(index);
    if (!entry) {
        return std::unexpected(movable_out_of_bound(index, n));
    }
    if (!entry->is_handler()) {
        return std::unexpected(
            KivoError(KivoError::ArgErr{expected_container_text(index, entry->to_value())}));
    }
    return std::move(*entry);
}

std::optional<Cursor> MovableListHandler::get_cursor(std::size_t pos, Side side) const {
    if (basic() == nullptr) {
        return std::nullopt;
    }
    return ml_with_state(*basic(), [&](const MovableListState& s) -> std::optional<Cursor> {
        const std::size_t n = s.len();
        if (n == 0) {
            return Cursor{std::nullopt, basic()->id(), side == Side::Middle ? Side::Left : side, 0};
        }
        if (pos >= n) {
            return Cursor{std::nullopt, basic()->id(), Side::Right, n};
        }
        const auto id = s.list_item_op_id_at(pos, MlUnit::User);
        if (!id) {
            return std::nullopt;
        }
        return Cursor{*id, basic()->id(), side, pos};
    });
}

std::optional<PeerID> MovableListHandler::get_creator_at(std::size_t index) const {
    if (basic() == nullptr) {
        return std::nullopt;
    }
    return ml_with_state(*basic(), [&](const MovableListState& s) -> std::optional<PeerID> {
        return index < s.len() ? s.get_creator_at(index) : std::nullopt;
    });
}

std::optional<PeerID> MovableListHandler::get_last_mover_at(std::size_t index) const {
    if (basic() == nullptr) {
        return std::nullopt;
    }
    return ml_with_state(*basic(), [&](const MovableListState& s) -> std::optional<PeerID> {
        return index < s.len() ? s.get_last_mover_at(index) : std::nullopt;
    });
}

std::optional<PeerID> MovableListHandler::get_last_editor_at(std::size_t index) const {
    if (basic() == nullptr) {
        return std::nullopt;
    }
    return ml_with_state(*basic(), [&](const MovableListState& s) -> std::optional<PeerID> {
        return index < s.len() ? s.get_last_editor_at(index) : std::nullopt;
    });
}

std::expected<KivoValue, KivoError> MovableListHandler::get_deep_value_with_id() const {
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("inner_state"));
    }
    return basic()->get_deep_value_with_id();
}

KivoValue MovableListHandler::get_value() const {
    if (basic() != nullptr) {
        return ml_with_state(*basic(), [](const MovableListState& s) { return s.get_value(); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    std::vector<KivoValue> out;
    out.reserve(inner_.detached()->value.size());
    for (const ValueOrHandler& e : inner_.detached()->value) {
        out.push_back(e.to_value());
    }
    return KivoValue(std::move(out));
}

KivoValue MovableListHandler::get_deep_value() const {
    if (basic() != nullptr) {
        return basic()->get_deep_value();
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

std::size_t MovableListHandler::op_index_to_user_index(std::size_t op_index) const {
    if (basic() == nullptr) {
        return op_index;
    }
    return ml_with_state(*basic(), [&](const MovableListState& s) {
        const std::size_t op_len = s.inner.len(MlUnit::Op);
        if (op_index >= op_len) {
            return s.len();
        }
        const auto at = s.inner.query(op_index, MlUnit::Op);
        if (!at) {
            return s.len();
        }
        return s.inner.index_of_leaf(at->cursor.leaf, MlUnit::User);
    });
}

std::string MovableListHandler::log_internal_state() const {
    std::ostringstream out;
    if (basic() == nullptr) {
        std::lock_guard lock(inner_.detached()->mutex);
        out << "[\n";
        for (const ValueOrHandler& e : inner_.detached()->value) {
            out << "    " << e.to_value().debug_string() << ",\n";
        }
        out << "]";
        return out.str();
    }
    ml_with_state(*basic(), [&](const MovableListState& s) {
        out << "MovableListState {\n    idx: " << s.idx << ",\n    inner: [\n";
        s.inner.list.for_each([&](const ListItem& item) {
            out << "        ListItem { id: " << item.id << ", pointed_by: ";
            if (item.pointed_by) {
                const auto e = s.inner.elements.find(*item.pointed_by);
                out << *item.pointed_by;
                if (e != s.inner.elements.end()) {
                    out << ", value: " << e->second.value.debug_string()
                        << ", value_id: " << e->second.value_id;
                }
            } else {
                out << "None";
            }
            out << " },\n";
        });
        out << "    ],\n}";
    });
    return out.str();
}

// ---- delta application -----------------------------------------------------------
//
// The elements a delta deletes are taken by identity (their element ids)
// before anything is written, so every later step finds them where they
// stand at that moment: a moved child is looked up before its move, and
// each deletion looks its element up before it is written. The writes are
// in delta order: every insertion and move first, then every deletion.

namespace {

std::optional<ContainerID> ml_child_id_of(const ValueOrHandler& entry) {
    if (const Handler* h = entry.as_handler()) {
        return h->id();
    }
    if (const KivoValue* v = entry.as_value(); v != nullptr && v->as_container() != nullptr) {
        return *v->as_container();
    }
    return std::nullopt;
}

std::size_t ml_index_of_elem(const MovableListState& s, IdLp elem) {
    const auto e = s.inner.elements.find(elem);
    if (e == s.inner.elements.end()) {
        panic("an element the delta names left the movable list");
    }
    const auto at = s.inner.index_of_list_item(e->second.pos, MlUnit::User);
    if (!at) {
        panic("a movable-list element has no position");
    }
    return *at;
}

} // namespace

std::expected<void, KivoError>
MovableListHandler::apply_delta(ListDiff delta, std::unordered_map<ContainerID, ContainerID>& remap) const {
    const std::size_t n = len();
    std::size_t covered = 0;
    for (const ListDiffItem& item : delta.items) {
        if (const auto* r = std::get_if<ListDiffItem::Retain>(&item.v)) {
            covered += r->len;
        } else {
            covered += std::get<ListDiffItem::Replace>(item.v).delete_;
        }
        if (covered > n) {
            return std::unexpected(KivoError(KivoError::OutOfBound{covered, n, "apply_delta"}));
        }
    }
    if (basic() == nullptr) {
        return std::unexpected(movable_detached("with_state"));
    }

    // The elements of every deleted range, and the children among them.
    std::vector<std::vector<IdLp>> ranges(delta.items.size());
    std::unordered_map<ContainerID, IdLp> deleted_children;
    ml_with_state(*basic(), [&](const MovableListState& s) {
        std::size_t p = 0;
        for (std::size_t k = 0; k < delta.items.size(); ++k) {
            if (const auto* r = std::get_if<ListDiffItem::Retain>(&delta.items[k].v)) {
                p += r->len;
                continue;
            }
            const std::size_t del = std::get<ListDiffItem::Replace>(delta.items[k].v).delete_;
            for (std::size_t i = p; i < p + del; ++i) {
                const auto e = s.element_at(i, MlUnit::User);
                if (!e) {
                    panic("a movable-list index below the length holds no element");
                }
                ranges[k].push_back(e->first);
                if (const ContainerID* c = e->second->value.as_container()) {
                    deleted_children.insert_or_assign(*c, e->first);
                }
            }
            p += del;
        }
    });

    std::unordered_set<IdLp> moved;
    std::size_t index = 0; // where the next entry goes, deleted elements still standing
    const auto place_child = [&](ContainerID id, bool from_move) -> std::expected<void, KivoError> {
        while (!deleted_children.contains(id)) {
            const auto next = remap.find(id);
            if (next == remap.end()) {
                break;
            }
            id = next->second;
        }
        if (const auto found = deleted_children.find(id); found != deleted_children.end()) {
            const IdLp elem = found->second;
            deleted_children.erase(found);
            const std::size_t v =
                ml_with_state(*basic(), [&](const MovableListState& s) { return ml_index_of_elem(s, elem); });
            moved.insert(elem);
            // A child already standing at the insertion place stays there.
            if (v >= index) {
                if (auto r = mov(v, index); !r) {
                    return r;
                }
                ++index;
                return {};
            }
            return mov(v, index - 1);
        }
        if (from_move) {
            return {};
        }
        auto made = insert_new_container(index, id.container_type());
        if (!made) {
            return std::unexpected(made.error());
        }
        remap.insert_or_assign(id, *made);
        ++index;
        return {};
    };

    for (std::size_t k = 0; k < delta.items.size(); ++k) {
        if (const auto* r = std::get_if<ListDiffItem::Retain>(&delta.items[k].v)) {
            index += r->len;
            continue;
        }
        for (const IdLp& e : ranges[k]) {
            if (!moved.contains(e)) {
                ++index;
            }
        }
        auto& rep = std::get<ListDiffItem::Replace>(delta.items[k].v);
        for (ValueOrHandler& entry : rep.values) {
            if (std::optional<ContainerID> child = ml_child_id_of(entry)) {
                if (auto r = place_child(std::move(*child), rep.from_move); !r) {
                    return r;
                }
                continue;
            }
            if (auto r = insert(index, entry.to_value()); !r) {
                return r;
            }
            ++index;
        }
    }

    for (const std::vector<IdLp>& range : ranges) {
        for (const IdLp& e : range) {
            if (moved.contains(e)) {
                continue;
            }
            const std::size_t at =
                ml_with_state(*basic(), [&](const MovableListState& s) { return ml_index_of_elem(s, e); });
            if (auto r = delete_(at, 1); !r) {
                return r;
            }
        }
    }
    return {};
}

} // namespace kivo
