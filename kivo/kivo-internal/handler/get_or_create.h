#pragma once
// The container under a map key, made when the key holds nothing or null.
//
// Read and insert are one step: for an attached map both run inside one
// hold of the document's transaction slot, for a detached map inside one
// hold of its record's lock, so two threads asking for the same key get one
// container between them and neither write is lost.

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/handler/map_handler.h"

#include <expected>
#include <string_view>

namespace kivo {

// Gives the Handler of the container under `key`: the one already there
// when it is of `child`'s kind (nothing written), else a new container
// with `child`'s content. A plain value other than null, or a container
// of another kind, is refused with ArgErr ("Expected value type <kind> but
// found ...").
[[nodiscard]] std::expected<Handler, KivoError>
get_or_create_container(const MapHandler& map, std::string_view key, const Handler& child);

// The typed form: the handler of the child's kind.
template <class H>
[[nodiscard]] std::expected<H, KivoError> get_or_create_container(const MapHandler& map, std::string_view key,
                                                                  const H& child) {
    auto got = get_or_create_container(map, key, child.to_handler());
    if (!got) {
        return std::unexpected(std::move(got.error()));
    }
    return *H::from_handler(*got);
}

} // namespace kivo
