#pragma once
// Three of the document's steps of a JSONPath walk: its whole value, a
// lookup by text path, and a handler for one of its containers. The
// document core implements PathValue with these; the rest of the walk
// (length, iteration) is its own.

#include "kivo-common/container_id.h"
#include "kivo-common/value.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/value_or_handler.h"

#include <memory>
#include <optional>
#include <string_view>

namespace kivo {

// What the steps read of the document.
class PathDocument {
public:
    virtual ~PathDocument() = default;
    // The whole current state as one plain value, taken under the state's
    // lock.
    [[nodiscard]] virtual KivoValue get_deep_value() const = 0;
    // What lies at a "/"-separated path, or nothing.
    [[nodiscard]] virtual std::optional<ValueOrHandler> get_by_str_path(std::string_view path) const = 0;
    [[nodiscard]] virtual bool has_container(const ContainerID& id) const = 0;
    [[nodiscard]] virtual const SharedArena& arena() const = 0;
    // A new strong reference to the document, held by handlers.
    [[nodiscard]] virtual std::shared_ptr<const void> shared_self() const = 0;
};

namespace doc_path {

[[nodiscard]] ValueOrHandler clone_this(const PathDocument& doc);
[[nodiscard]] std::optional<ValueOrHandler> get_by_key(const PathDocument& doc, std::string_view key);
// Nothing, and nothing registered, for a container the document does not
// have.
[[nodiscard]] std::optional<Handler> get_child_by_id(const PathDocument& doc, ContainerID id);

} // namespace doc_path
} // namespace kivo
