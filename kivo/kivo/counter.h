#pragma once
// The facade's counter handle: one field, the engine's counter handler;
// every operation forwards to it.

#include "kivo-internal/handler/handler.h"
#include "kivo/kivo_doc.h"

#include <optional>
#include <ostream>

namespace kivo::facade {

class Container;

class KivoCounter {
public:
    using HandlerType = CounterHandler;

    // A detached counter at 0.
    KivoCounter() : handler(CounterHandler::new_detached()) {}
    explicit KivoCounter(CounterHandler h) : handler(std::move(h)) {}

    [[nodiscard]] std::expected<void, KivoError> increment(double value) const {
        return handler.increment(value);
    }
    [[nodiscard]] std::expected<void, KivoError> decrement(double value) const {
        return handler.decrement(value);
    }
    // The counter's number (its value is always a double).
    [[nodiscard]] double get() const;
    [[nodiscard]] double get_value() const { return get(); }
    [[nodiscard]] bool is_deleted() const { return handler.is_deleted(); }
    [[nodiscard]] Handler to_handler() const { return handler.to_handler(); }
    [[nodiscard]] bool is_attached() const { return handler.is_attached(); }
    // Attached: a copy; detached: what its last attach recorded, if any.
    [[nodiscard]] std::optional<KivoCounter> get_attached() const;
    [[nodiscard]] Container to_container() const;
    [[nodiscard]] static std::optional<KivoCounter> try_from_container(const Container& c);
    [[nodiscard]] static std::optional<KivoCounter> from_handler(const Handler& h);
    // Detached: peer 2^64-1, counter 0, kind Counter.
    [[nodiscard]] ContainerID id() const { return handler.id(); }
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    CounterHandler handler;
};

// "KivoCounter { handler: ... }"
std::ostream& operator<<(std::ostream& os, const KivoCounter& c);

} // namespace kivo::facade
