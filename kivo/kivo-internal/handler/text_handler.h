#pragma once
// The text container's handler: its frame (the two forms, the common
// handler interface). The editing and reading operations of a text are
// declared below the frame as they are added.
//
// Detached: the handle owns a RichtextState. Attached: the text state of
// the document (state::RichtextState).

#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/richtext/richtext_state.h"

#include <optional>

namespace kivo {

class TextHandler {
public:
    using DetachedValue = RichtextState;

    explicit TextHandler(BasicHandler basic) : inner_(std::move(basic)) {}
    // A detached, empty text.
    [[nodiscard]] static TextHandler new_detached();

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<TextHandler> from_handler(const Handler& h);
    [[nodiscard]] std::expected<TextHandler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                               const ContainerID& id) const;
    [[nodiscard]] std::optional<TextHandler> get_attached() const;
    // The text as a string value.
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const { return get_value(); }
    [[nodiscard]] std::optional<KivoDoc> doc() const;

    [[nodiscard]] bool is_attached() const { return inner_.is_attached(); }
    [[nodiscard]] const BasicHandler* basic() const { return inner_.attached(); }
    [[nodiscard]] ContainerID id() const;
    [[nodiscard]] ContainerIdx container_idx() const;
    [[nodiscard]] bool same_as(const TextHandler& o) const { return inner_.same_as(o.inner_); }
    [[nodiscard]] bool is_deleted() const;
    [[nodiscard]] std::expected<void, KivoError> clear() const;

private:
    explicit TextHandler(MaybeDetached<DetachedValue> inner) : inner_(std::move(inner)) {}
    MaybeDetached<DetachedValue> inner_;
};

} // namespace kivo
