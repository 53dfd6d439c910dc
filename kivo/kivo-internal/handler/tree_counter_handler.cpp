#include "kivo-internal/handler/tree_counter_handler.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"

namespace kivo {

namespace {

template <class H>
ContainerID id_or_placeholder(const H& h, ContainerType kind) {
    if (const BasicHandler* b = h.basic()) {
        return b->id();
    }
    return detached_placeholder_id(kind);
}

template <class H>
ContainerIdx idx_or_placeholder(const H& h) {
    if (const BasicHandler* b = h.basic()) {
        return b->container_idx();
    }
    return ContainerIdx::from_raw(kDetachedContainerIdx);
}

template <class H>
std::optional<KivoDoc> doc_of(const H& h) {
    if (const BasicHandler* b = h.basic()) {
        return b->doc();
    }
    return std::nullopt;
}

} // namespace

// ---- TreeHandler ------------------------------------------------------------------------

TreeHandler TreeHandler::new_detached() {
    return TreeHandler(MaybeDetached<DetachedValue>::new_detached());
}

Handler TreeHandler::to_handler() const {
    return Handler(*this);
}

std::optional<TreeHandler> TreeHandler::from_handler(const Handler& h) {
    if (const TreeHandler* t = h.as_tree()) {
        return *t;
    }
    return std::nullopt;
}

// A detached tree holds no nodes, so attaching it writes nothing; copying
// an attached tree's nodes needs the tree's operations.
std::expected<TreeHandler, KivoError> TreeHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                          const ContainerID& id) const {
    AttachScope scope(txn, id);
    TreeHandler made(BasicHandler::new_in(id, parent.doc()));
    if (const auto& handle = inner_.detached()) {
        std::lock_guard lock(handle->mutex);
        handle->attached = *made.basic();
        return made;
    }
    if (const KivoValue v = get_value(); v.as_list() == nullptr || !v.as_list()->empty()) {
        return std::unexpected(KivoError(KivoError::NotImplemented{"copying a tree with nodes"}));
    }
    return made;
}

std::optional<TreeHandler> TreeHandler::get_attached() const {
    if (auto b = inner_.get_attached()) {
        return TreeHandler(std::move(*b));
    }
    return std::nullopt;
}

KivoValue TreeHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    return KivoValue(std::vector<KivoValue>{});
}

KivoValue TreeHandler::get_deep_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_deep_value();
    }
    return KivoValue(std::vector<KivoValue>{});
}

std::optional<KivoDoc> TreeHandler::doc() const {
    return doc_of(*this);
}
ContainerID TreeHandler::id() const {
    return id_or_placeholder(*this, ContainerType::Tree);
}
ContainerIdx TreeHandler::container_idx() const {
    return idx_or_placeholder(*this);
}
bool TreeHandler::is_deleted() const {
    const BasicHandler* b = basic();
    return b != nullptr && b->is_deleted();
}

std::expected<void, KivoError> TreeHandler::clear() const {
    if (basic() == nullptr) {
        return {};
    }
    return std::unexpected(KivoError(KivoError::NotImplemented{"clearing a tree"}));
}

// ---- CounterHandler -------------------------------------------------------------------------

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

// The new counter starts at 0: the copied number is written as one
// increment.
std::expected<CounterHandler, KivoError> CounterHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                                const ContainerID& id) const {
    AttachScope scope(txn, id);
    CounterHandler made(BasicHandler::new_in(id, parent.doc()));
    double value = 0;
    const auto& handle = inner_.detached();
    if (handle) {
        std::lock_guard lock(handle->mutex);
        value = handle->value;
    } else if (const double* d = get_value().as_double()) {
        value = *d;
    }
    if (value != 0) {
        const BasicHandler& b = *made.basic();
        if (auto r =
                txn.apply_local_op(b.inner(), b.container_idx(), RawOpContent(RawOpContent::Counter{value}),
                                   EventHint(EventHint::Counter{value}));
            !r) {
            return std::unexpected(std::move(r.error()));
        }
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
    return doc_of(*this);
}
ContainerID CounterHandler::id() const {
    return id_or_placeholder(*this, ContainerType::Counter);
}
ContainerIdx CounterHandler::container_idx() const {
    return idx_or_placeholder(*this);
}
bool CounterHandler::is_deleted() const {
    const BasicHandler* b = basic();
    return b != nullptr && b->is_deleted();
}

std::expected<void, KivoError> CounterHandler::clear() const {
    if (basic() != nullptr) {
        return std::unexpected(KivoError(KivoError::NotImplemented{"clearing a counter"}));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value = 0;
    return {};
}

// ---- UnknownHandler -------------------------------------------------------------------------

Handler UnknownHandler::to_handler() const {
    return Handler(*this);
}

std::optional<UnknownHandler> UnknownHandler::from_handler(const Handler& h) {
    if (const UnknownHandler* u = h.as_unknown()) {
        return *u;
    }
    return std::nullopt;
}

std::expected<UnknownHandler, KivoError>
UnknownHandler::attach(Transaction& /*txn*/, const BasicHandler& parent, const ContainerID& id) const {
    return UnknownHandler(BasicHandler::new_in(id, parent.doc()));
}

KivoValue UnknownHandler::get_value() const {
    return KivoValue();
}

std::optional<KivoDoc> UnknownHandler::doc() const {
    return basic_.doc();
}

} // namespace kivo
