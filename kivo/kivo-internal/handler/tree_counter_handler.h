#pragma once
// The tree and counter handlers (their own headers) and the unknown-kind
// handler.

#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/handler/counter_handler.h"
#include "kivo-internal/handler/tree_handler.h"

#include <optional>

namespace kivo {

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
