#pragma once
// The tree, counter and unknown-kind handlers: the frame only. The tree and
// counter operations come with their own handlers; until then every change
// through them answers NotImplemented, and reads give the container's
// value.

#include "kivo-internal/handler/basic_handler.h"

#include <optional>

namespace kivo {

// The local value of a detached tree: it holds no nodes yet.
struct DetachedTree {};

class TreeHandler {
public:
    using DetachedValue = DetachedTree;

    explicit TreeHandler(BasicHandler basic) : inner_(std::move(basic)) {}
    [[nodiscard]] static TreeHandler new_detached();

    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<TreeHandler> from_handler(const Handler& h);
    [[nodiscard]] std::expected<TreeHandler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                               const ContainerID& id) const;
    [[nodiscard]] std::optional<TreeHandler> get_attached() const;
    // Detached: an empty list.
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] bool is_attached() const { return inner_.is_attached(); }
    [[nodiscard]] const BasicHandler* basic() const { return inner_.attached(); }
    [[nodiscard]] ContainerID id() const;
    [[nodiscard]] ContainerIdx container_idx() const;
    [[nodiscard]] bool same_as(const TreeHandler& o) const { return inner_.same_as(o.inner_); }
    [[nodiscard]] bool is_deleted() const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;

private:
    explicit TreeHandler(MaybeDetached<DetachedValue> inner) : inner_(std::move(inner)) {}
    MaybeDetached<DetachedValue> inner_;
};

class CounterHandler {
public:
    using DetachedValue = double;

    explicit CounterHandler(BasicHandler basic) : inner_(std::move(basic)) {}
    // A detached counter at 0.0.
    [[nodiscard]] static CounterHandler new_detached();

    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<CounterHandler> from_handler(const Handler& h);
    [[nodiscard]] std::expected<CounterHandler, KivoError>
    attach(Transaction& txn, const BasicHandler& parent, const ContainerID& id) const;
    [[nodiscard]] std::optional<CounterHandler> get_attached() const;
    // The number as a Double value.
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const { return get_value(); }
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] bool is_attached() const { return inner_.is_attached(); }
    [[nodiscard]] const BasicHandler* basic() const { return inner_.attached(); }
    [[nodiscard]] ContainerID id() const;
    [[nodiscard]] ContainerIdx container_idx() const;
    [[nodiscard]] bool same_as(const CounterHandler& o) const { return inner_.same_as(o.inner_); }
    [[nodiscard]] bool is_deleted() const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;

private:
    explicit CounterHandler(MaybeDetached<DetachedValue> inner) : inner_(std::move(inner)) {}
    MaybeDetached<DetachedValue> inner_;
};

// A container of a kind this engine does not know: always attached.
class UnknownHandler {
public:
    explicit UnknownHandler(BasicHandler basic) : basic_(std::move(basic)) {}

    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<UnknownHandler> from_handler(const Handler& h);
    // An unknown container has no content this engine could copy: the new
    // container is left empty.
    [[nodiscard]] std::expected<UnknownHandler, KivoError>
    attach(Transaction& txn, const BasicHandler& parent, const ContainerID& id) const;
    [[nodiscard]] std::optional<UnknownHandler> get_attached() const { return *this; }
    // Null: the kind has no value this engine can read.
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const { return get_value(); }
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] bool is_attached() const { return true; }
    [[nodiscard]] const BasicHandler* basic() const { return &basic_; }
    [[nodiscard]] ContainerID id() const { return basic_.id(); }
    [[nodiscard]] ContainerIdx container_idx() const { return basic_.container_idx(); }
    [[nodiscard]] bool same_as(const UnknownHandler& o) const {
        return basic_.same_doc(o.basic_) && basic_.id() == o.basic_.id();
    }
    [[nodiscard]] bool is_deleted() const { return basic_.is_deleted(); }
    // Nothing to clear: succeeds.
    [[nodiscard]] std::expected<void, KivoError> clear() const { return {}; }

private:
    BasicHandler basic_;
};

} // namespace kivo
