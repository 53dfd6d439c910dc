#include "kivo-internal/handler/list_handler.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/state/list_state.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

namespace {

KivoError list_container_value_refused() {
    return KivoError(KivoError::ArgErr{
        "Cannot insert a KivoValue::Container directly. To create child container, use insert_container"});
}

KivoError expected_container_at(std::size_t index, const KivoValue& found) {
    return KivoError(KivoError::ArgErr{"Expected container at index " + std::to_string(index) +
                                       ", but found " + found.debug_string()});
}

} // namespace

// ---- the common handler interface ----------------------------------------------------

Handler ListHandler::to_handler() const {
    return Handler(*this);
}

std::optional<ListHandler> ListHandler::from_handler(const Handler& h) {
    if (const ListHandler* l = h.as_list()) {
        return *l;
    }
    return std::nullopt;
}

std::expected<ListHandler, KivoError> ListHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                          const ContainerID& id) const {
    AttachScope scope(txn, id);
    ListHandler made(BasicHandler::new_in(id, parent.doc()));
    return attach_entries(txn, inner_.detached(), basic(), made);
}

KivoValue ListHandler::get_value() const {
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

KivoValue ListHandler::get_deep_value() const {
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

// ---- changes -------------------------------------------------------------------------------

std::expected<void, KivoError> ListHandler::insert(std::size_t pos, KivoValue value) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return insert_with_txn(txn, pos, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& items = inner_.detached()->value;
    if (pos > items.size()) {
        return std::unexpected(out_of_bound(pos, items.size(), KIVO_POSITION_INFO));
    }
    items.insert(items.begin() + std::ptrdiff_t(pos), ValueOrHandler(std::move(value)));
    return {};
}

std::expected<void, KivoError> ListHandler::insert_with_txn(Transaction& txn, std::size_t pos,
                                                            KivoValue value) const {
    if (const std::size_t n = len(); pos > n) {
        return std::unexpected(out_of_bound(pos, n, KIVO_POSITION_INFO));
    }
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    if (value.is_container()) {
        return std::unexpected(list_container_value_refused());
    }
    return txn.apply_local_op(
        b->inner(), b->container_idx(),
        RawOpContent(ListOp(ListOp::Insert{ListSlice::from_values({std::move(value)}), pos})),
        EventHint(EventHint::InsertList{1, pos}));
}

std::expected<void, KivoError> ListHandler::push(KivoValue value) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return push_with_txn(txn, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.emplace_back(std::move(value));
    return {};
}

std::expected<void, KivoError> ListHandler::push_with_txn(Transaction& txn, KivoValue value) const {
    return insert_with_txn(txn, len(), std::move(value));
}

std::expected<Handler, KivoError> ListHandler::insert_container(std::size_t pos, const Handler& child) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return insert_container_with_txn(txn, pos, child); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& items = inner_.detached()->value;
    if (pos > items.size()) {
        return std::unexpected(out_of_bound(pos, items.size(), KIVO_POSITION_INFO));
    }
    items.insert(items.begin() + std::ptrdiff_t(pos), ValueOrHandler(child.to_handler()));
    return child;
}

std::expected<Handler, KivoError> ListHandler::insert_container_with_txn(Transaction& txn, std::size_t pos,
                                                                         const Handler& child) const {
    if (const std::size_t n = len(); pos > n) {
        return std::unexpected(out_of_bound(pos, n, KIVO_POSITION_INFO));
    }
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    if (auto ok = check_insertable(child, *b); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    const ContainerID id = ContainerID::new_normal(txn.next_id(), child.c_type());
    if (auto r = txn.apply_local_op(
            b->inner(), b->container_idx(),
            RawOpContent(ListOp(ListOp::Insert{ListSlice::from_values({KivoValue(id)}), pos})),
            EventHint(EventHint::InsertList{1, pos}));
        !r) {
        return std::unexpected(std::move(r.error()));
    }
    return child.attach(txn, *b, id);
}

std::expected<void, KivoError> ListHandler::delete_range(std::size_t pos, std::size_t len) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return delete_with_txn(txn, pos, len); });
    }
    if (len == 0) {
        return {};
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& items = inner_.detached()->value;
    if (pos + len > items.size()) {
        return std::unexpected(out_of_bound(pos + len, items.size(), KIVO_POSITION_INFO));
    }
    items.erase(items.begin() + std::ptrdiff_t(pos), items.begin() + std::ptrdiff_t(pos + len));
    return {};
}

std::expected<void, KivoError> ListHandler::delete_with_txn(Transaction& txn, std::size_t pos,
                                                            std::size_t len) const {
    if (len == 0) {
        return {};
    }
    if (const std::size_t n = this->len(); pos + len > n) {
        return std::unexpected(out_of_bound(pos + len, n, KIVO_POSITION_INFO));
    }
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    const std::vector<ID> ids = with_state_of<ListState>(*b, [&](ListState& list) {
        std::vector<ID> out;
        out.reserve(len);
        for (std::size_t i = pos; i < pos + len; ++i) {
            auto id = list.get_id_at(i);
            if (!id) {
                panic_missing("the id of a list element inside the list's length");
            }
            out.push_back(id->id());
        }
        return out;
    });
    for (const ID& id : ids) {
        if (auto r = txn.apply_local_op(b->inner(), b->container_idx(),
                                        RawOpContent(ListOp::new_del(id, std::int64_t(pos), 1)),
                                        EventHint(EventHint::DeleteList{DeleteSpan{std::int64_t(pos), 1}}));
            !r) {
            return r;
        }
    }
    return {};
}

std::expected<std::optional<KivoValue>, KivoError> ListHandler::pop() const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return pop_with_txn(txn); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    auto& items = inner_.detached()->value;
    if (items.empty()) {
        return std::optional<KivoValue>();
    }
    KivoValue last = items.back().to_value();
    items.pop_back();
    return std::optional<KivoValue>(std::move(last));
}

std::expected<std::optional<KivoValue>, KivoError> ListHandler::pop_with_txn(Transaction& txn) const {
    const std::size_t n = len();
    if (n == 0) {
        return std::optional<KivoValue>();
    }
    std::optional<KivoValue> last = get(n - 1);
    if (auto r = delete_with_txn(txn, n - 1, 1); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return last;
}

std::expected<void, KivoError> ListHandler::clear() const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return clear_with_txn(txn); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value.clear();
    return {};
}

std::expected<void, KivoError> ListHandler::clear_with_txn(Transaction& txn) const {
    return delete_with_txn(txn, 0, len());
}

// ---- reads -----------------------------------------------------------------------------------

std::optional<KivoValue> ListHandler::get(std::size_t index) const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<ListState>(*b, [&](ListState& list) { return list.get(index); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto& items = inner_.detached()->value;
    if (index >= items.size()) {
        return std::nullopt;
    }
    return items[index].to_value();
}

std::optional<ValueOrHandler> ListHandler::get_(std::size_t index) const {
    if (const BasicHandler* b = basic()) {
        std::optional<KivoValue> v =
            with_state_of<ListState>(*b, [&](ListState& list) { return list.get(index); });
        if (!v) {
            return std::nullopt;
        }
        if (const ContainerID* c = v->as_container()) {
            return ValueOrHandler(create_handler(*b, *c));
        }
        return ValueOrHandler(std::move(*v));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto& items = inner_.detached()->value;
    if (index >= items.size()) {
        return std::nullopt;
    }
    return items[index];
}

std::size_t ListHandler::len() const {
    if (const BasicHandler* b = basic()) {
        return with_state_of<ListState>(*b, [](ListState& list) { return list.len(); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return inner_.detached()->value.size();
}

std::optional<ID> ListHandler::get_id_at(std::size_t pos) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::nullopt;
    }
    return with_state_of<ListState>(*b, [&](ListState& list) -> std::optional<ID> {
        if (auto id = list.get_id_at(pos)) {
            return id->id();
        }
        return std::nullopt;
    });
}

std::optional<Cursor> ListHandler::get_cursor(std::size_t pos, Side side) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::nullopt;
    }
    return with_state_of<ListState>(*b, [&](ListState& list) {
        const std::size_t n = list.len();
        if (n == 0) {
            return Cursor{std::nullopt, b->id(), side == Side::Middle ? Side::Left : side, 0};
        }
        if (pos >= n) {
            return Cursor{std::nullopt, b->id(), Side::Right, n};
        }
        auto id = list.get_id_at(pos);
        if (!id) {
            panic_missing("the id of a list element inside the list's length");
        }
        return Cursor{id->id(), b->id(), side, pos};
    });
}

std::expected<Handler, KivoError> ListHandler::get_child_handler(std::size_t index) const {
    if (const BasicHandler* b = basic()) {
        std::size_t n = 0;
        std::optional<KivoValue> v = with_state_of<ListState>(*b, [&](ListState& list) {
            n = list.len();
            return list.get(index);
        });
        if (!v) {
            return std::unexpected(out_of_bound(index, n, KIVO_POSITION_INFO));
        }
        if (const ContainerID* c = v->as_container()) {
            return create_handler(*b, *c);
        }
        return std::unexpected(expected_container_at(index, *v));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    const auto& items = inner_.detached()->value;
    if (index >= items.size()) {
        return std::unexpected(out_of_bound(index, items.size(), KIVO_POSITION_INFO));
    }
    if (const Handler* h = items[index].as_handler()) {
        return *h;
    }
    return std::unexpected(expected_container_at(index, *items[index].as_value()));
}

std::expected<KivoValue, KivoError> ListHandler::get_deep_value_with_id() const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    return b->get_deep_value_with_id();
}

void ListHandler::for_each_for_path(const std::function<bool(ValueOrHandler)>& f) const {
    if (const BasicHandler* b = basic()) {
        const std::vector<KivoValue> items =
            with_state_of<ListState>(*b, [](ListState& list) { return list.iter(); });
        for (const KivoValue& v : items) {
            const ContainerID* c = v.as_container();
            if (f(c ? ValueOrHandler(create_handler(*b, *c)) : ValueOrHandler(v))) {
                return;
            }
        }
        return;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    for (const ValueOrHandler& v : inner_.detached()->value) {
        if (f(v)) {
            return;
        }
    }
}

void ListHandler::for_each_value(const std::function<void(const KivoValue&)>& f) const {
    if (const BasicHandler* b = basic()) {
        with_state_of<ListState>(*b, [&](ListState& list) { list.for_each_value(f); });
        return;
    }
    std::lock_guard lock(inner_.detached()->mutex);
    for (const ValueOrHandler& v : inner_.detached()->value) {
        f(v.to_value());
    }
}

} // namespace kivo
