#include "kivo-internal/handler/text_handler.h"

#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/richtext/richtext_state.h"

namespace kivo {

TextHandler TextHandler::new_detached() {
    return TextHandler(MaybeDetached<DetachedValue>::new_detached());
}

Handler TextHandler::to_handler() const {
    return Handler(*this);
}

std::optional<TextHandler> TextHandler::from_handler(const Handler& h) {
    if (const TextHandler* t = h.as_text()) {
        return *t;
    }
    return std::nullopt;
}

// Writing a text's content into a new container needs the text's editing
// operations; until they exist only an empty text can be attached.
std::expected<TextHandler, KivoError> TextHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                          const ContainerID& id) const {
    AttachScope scope(txn, id);
    TextHandler made(BasicHandler::new_in(id, parent.doc()));
    const auto& handle = inner_.detached();
    if (handle) {
        std::lock_guard lock(handle->mutex);
        if (!handle->value.is_empty()) {
            return std::unexpected(KivoError(KivoError::NotImplemented{"attaching a text with content"}));
        }
        handle->attached = *made.basic();
        return made;
    }
    if (const KivoValue v = get_value(); v.as_string() == nullptr || v.as_string()->size() != 0) {
        return std::unexpected(KivoError(KivoError::NotImplemented{"attaching a text with content"}));
    }
    return made;
}

std::optional<TextHandler> TextHandler::get_attached() const {
    if (auto b = inner_.get_attached()) {
        return TextHandler(std::move(*b));
    }
    return std::nullopt;
}

KivoValue TextHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    std::lock_guard lock(inner_.detached()->mutex);
    return KivoValue(inner_.detached()->value.to_string());
}

std::optional<KivoDoc> TextHandler::doc() const {
    if (const BasicHandler* b = basic()) {
        return b->doc();
    }
    return std::nullopt;
}

ContainerID TextHandler::id() const {
    if (const BasicHandler* b = basic()) {
        return b->id();
    }
    return detached_placeholder_id(ContainerType::Text);
}

ContainerIdx TextHandler::container_idx() const {
    if (const BasicHandler* b = basic()) {
        return b->container_idx();
    }
    return ContainerIdx::from_raw(kDetachedContainerIdx);
}

bool TextHandler::is_deleted() const {
    const BasicHandler* b = basic();
    return b != nullptr && b->is_deleted();
}

std::expected<void, KivoError> TextHandler::clear() const {
    if (basic() != nullptr) {
        return std::unexpected(KivoError(KivoError::NotImplemented{"clearing an attached text"}));
    }
    std::lock_guard lock(inner_.detached()->mutex);
    inner_.detached()->value = RichtextState();
    return {};
}

} // namespace kivo
