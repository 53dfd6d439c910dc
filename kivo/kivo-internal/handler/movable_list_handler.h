#pragma once
// The movable list container's handler: its frame (the two forms, the
// common handler interface). The editing and reading operations are
// declared below the frame as they are added.
//
// Detached: the handle's vector of elements, as for a list. Attached: the
// movable list state of the document.

#include "kivo-internal/handler/basic_handler.h"

#include <optional>
#include <vector>

namespace kivo {

class ValueOrHandler;

class MovableListHandler {
public:
    using DetachedValue = std::vector<ValueOrHandler>;

    explicit MovableListHandler(BasicHandler basic) : inner_(std::move(basic)) {}
    [[nodiscard]] static MovableListHandler new_detached();

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<MovableListHandler> from_handler(const Handler& h);
    [[nodiscard]] std::expected<MovableListHandler, KivoError>
    attach(Transaction& txn, const BasicHandler& parent, const ContainerID& id) const;
    [[nodiscard]] std::optional<MovableListHandler> get_attached() const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const;
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] bool is_attached() const { return inner_.is_attached(); }
    [[nodiscard]] const BasicHandler* basic() const { return inner_.attached(); }
    [[nodiscard]] ContainerID id() const;
    [[nodiscard]] ContainerIdx container_idx() const;
    [[nodiscard]] bool same_as(const MovableListHandler& o) const { return inner_.same_as(o.inner_); }
    // The shared local value; null when attached.
    [[nodiscard]] const MaybeDetached<DetachedValue>::Handle& detached_handle() const {
        return inner_.detached();
    }
    [[nodiscard]] bool is_deleted() const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;

private:
    explicit MovableListHandler(MaybeDetached<DetachedValue> inner) : inner_(std::move(inner)) {}
    MaybeDetached<DetachedValue> inner_;
};

} // namespace kivo
