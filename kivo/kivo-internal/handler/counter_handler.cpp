#include "kivo-internal/handler/counter_handler.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"

namespace kivo {

CounterHandler CounterHandler::new_detached() {
    return CounterHandler(MaybeDetached<DetachedValue>::new_detached());
}

Handler CounterHandler::to_handler() const {
    return Handler(*this);
}

std::optional<CounterHandler> CounterHandler::from_handler(const Handler& h) {
    if (const CounterHandler* c = h.as_counter()) {
        return *c;
    }
    return std::nullopt;
}

// The new counter starts from one operation whose amount is the source's
// number at attach time.
std::expected<CounterHandler, KivoError> CounterHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                                const ContainerID& id) const {
    if (id.container_type() != ContainerType::Counter) {
        panic("a counter attached into " + id.to_string());
    }
    AttachScope scope(txn, id);
    CounterHandler made(BasicHandler::new_in(id, parent.doc()));
    const auto& handle = inner_.detached();
    double value = 0;
    if (handle) {
        std::lock_guard lock(handle->mutex);
        value = handle->value;
    } else {
        const KivoValue v = get_value();
        const double* d = v.as_double();
        if (d == nullptr) {
            panic("a counter value that is not a Double: " + v.debug_string());
        }
        value = *d;
    }
    if (auto r = made.increment_with_txn(txn, value); !r) {
        return std::unexpected(std::move(r.error()));
    }
    if (handle) {
        std::lock_guard lock(handle->mutex);
        handle->attached = *made.basic();
    }
    return made;
}

std::optional<CounterHandler> CounterHandler::get_attached() const {
    if (auto b = inner_.get_attached()) {
        return CounterHandler(std::move(*b));
    }
    return std::nullopt;
}

KivoValue CounterHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return KivoValue(inner_.detached()->value);
}

std::optional<KivoDoc> CounterHandler::doc() const {
    if (const BasicHandler* b = basic()) {
        return b->doc();
    }
    return std::nullopt;
}

ContainerID CounterHandler::id() const {
    if (const BasicHandler* b = basic()) {
        return b->id();
    }
    return detached_placeholder_id(ContainerType::Counter);
}

ContainerIdx CounterHandler::container_idx() const {
    if (const BasicHandler* b = basic()) {
        return b->container_idx();
    }
    return ContainerIdx::from_raw(kDetachedContainerIdx);
}

bool CounterHandler::is_deleted() const {
    const BasicHandler* b = basic();
    return b != nullptr && b->is_deleted();
}

std::expected<void, KivoError> CounterHandler::increment(double value) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return increment_with_txn(txn, value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value += value;
    return {};
}

std::expected<void, KivoError> CounterHandler::decrement(double value) const {
    if (const BasicHandler* b = basic()) {
        return b->with_txn([&](Transaction& txn) { return increment_with_txn(txn, -value); });
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value -= value;
    return {};
}

std::expected<void, KivoError> CounterHandler::increment_with_txn(Transaction& txn, double amount) const {
    const BasicHandler* b = basic();
    if (b == nullptr) {
        return std::unexpected(misuse_detached("inner_state"));
    }
    return txn.apply_local_op(b->inner(), b->container_idx(), RawOpContent(RawOpContent::Counter{amount}),
                              EventHint(EventHint::Counter{amount}));
}

// Read and negation are two steps: a change made between them is kept.
std::expected<void, KivoError> CounterHandler::clear() const {
    const KivoValue v = get_value();
    const double* d = v.as_double();
    if (d == nullptr) {
        panic("a counter value that is not a Double: " + v.debug_string());
    }
    return decrement(*d);
}

} // namespace kivo
