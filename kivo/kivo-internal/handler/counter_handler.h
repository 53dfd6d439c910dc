#pragma once
// The counter container's handler: a number that concurrent increments add
// up in. Detached: the number lives in the handle. Attached: every change is
// one counter operation with its amount; the value is the sum of every
// amount the document has seen.
//
// Thread safety: as every handler (basic_handler.h).

#include "kivo-internal/handler/basic_handler.h"

#include <optional>

namespace kivo {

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
    // Records -value (attached: one operation, so changes merged later still
    // add up); detached: sets the number to 0.
    [[nodiscard]] std::expected<void, KivoError> clear() const;

    // ---- changes: no amount is refused (0, negative and non-finite ones are
    // recorded as given) ----
    [[nodiscard]] std::expected<void, KivoError> increment(double value) const;
    [[nodiscard]] std::expected<void, KivoError> decrement(double value) const;
    [[nodiscard]] std::expected<void, KivoError> increment_with_txn(Transaction& txn, double amount) const;

private:
    explicit CounterHandler(MaybeDetached<DetachedValue> inner) : inner_(std::move(inner)) {}
    MaybeDetached<DetachedValue> inner_;
};

} // namespace kivo
