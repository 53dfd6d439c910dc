#pragma once
// A map entry or list element as handlers and events give it: a plain
// value, or the handler of a child container.
//
// A child read from an attached container is an attached Handler of the
// same document (it keeps the document alive); a child of a detached
// container is the handler that was stored there, attached or not.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/value.h"
#include "kivo-internal/handler/handler.h"

#include <memory>
#include <optional>
#include <ostream>
#include <variant>

namespace kivo {

class SharedArena;

class ValueOrHandler {
public:
    ValueOrHandler(KivoValue value) : v_(std::move(value)) {}   // NOLINT: a plain value
    ValueOrHandler(Handler handler) : v_(std::move(handler)) {} // NOLINT

    // A container value becomes the attached handler of that container
    // (registered in the document's arena); any other value stays plain.
    [[nodiscard]] static ValueOrHandler from_value(KivoValue value, const KivoDoc& doc);
    // The same for the document state's road, which knows its document
    // only by the erased pointer it was given: `doc` is a document's inner
    // record (KivoDocInner), or null when the document is gone or there is
    // none, and then a container value stays a plain value.
    [[nodiscard]] static ValueOrHandler from_value(KivoValue value, const SharedArena& arena,
                                                   std::shared_ptr<const void> doc);

    [[nodiscard]] bool is_handler() const { return std::holds_alternative<Handler>(v_); }
    [[nodiscard]] const Handler* as_handler() const { return std::get_if<Handler>(&v_); }
    [[nodiscard]] const KivoValue* as_value() const { return std::get_if<KivoValue>(&v_); }
    // A plain value is copied; a handler gives the container value of its
    // id (the placeholder id when detached).
    [[nodiscard]] KivoValue to_value() const;
    // A plain value is copied; a handler gives its deep value (a text its
    // string, a counter its number).
    [[nodiscard]] KivoValue get_deep_value() const;
    bool operator==(const ValueOrHandler&) const = default;

private:
    std::variant<KivoValue, Handler> v_;
};

std::ostream& operator<<(std::ostream& os, const ValueOrHandler& v);

} // namespace kivo
