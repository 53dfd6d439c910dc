#pragma once
// An element or map value as events carry it: a plain value, or a handle
// on a child container attached to its document.
//
// The handle here is the part of a container handler that events and value
// application need: the container's id, its index in the document's arena
// and a strong reference that keeps the document alive. Nothing here looks
// inside the document.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/value.h"

#include <memory>
#include <optional>
#include <variant>

namespace kivo {

class SharedArena;

struct ChildHandler {
    ContainerID id;
    ContainerIdx idx;
    std::shared_ptr<const void> doc; // keeps the document alive
    bool operator==(const ChildHandler& o) const { return id == o.id && idx == o.idx; }
};

class ValueOrHandler {
public:
    ValueOrHandler(KivoValue value) : v_(std::move(value)) {}        // NOLINT: a plain value
    ValueOrHandler(ChildHandler handler) : v_(std::move(handler)) {} // NOLINT

    // A container value becomes a handler of that container, registered in
    // the arena when new; any other value stays plain.
    static ValueOrHandler from_value(KivoValue value, const SharedArena& arena,
                                     std::shared_ptr<const void> doc = nullptr);

    bool is_handler() const { return std::holds_alternative<ChildHandler>(v_); }
    const ChildHandler* as_handler() const { return std::get_if<ChildHandler>(&v_); }
    const KivoValue* as_value() const { return std::get_if<KivoValue>(&v_); }
    // A plain value is copied; a handler gives a Container value of its id.
    KivoValue to_value() const;
    bool operator==(const ValueOrHandler&) const = default;

private:
    std::variant<KivoValue, ChildHandler> v_;
};

} // namespace kivo
