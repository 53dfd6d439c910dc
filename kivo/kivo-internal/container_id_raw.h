#pragma once
// Naming containers without their kind, and root containers by name.
//
// The application names a root container by a plain text. With a kind that
// text becomes the root ContainerID of that name and kind; without one it
// is a ContainerIdRaw. The name is taken as it is (the empty text too) and
// nothing is registered in the arena: equal names give equal identifiers
// however the name was interned.

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"

#include <string_view>
#include <variant>

namespace kivo {

class SharedArena;

struct ContainerIdRaw {
    struct Root {
        InternalString name;
        friend bool operator==(const Root&, const Root&) = default;
    };
    struct Normal {
        ID id;
        friend bool operator==(const Normal&, const Normal&) = default;
    };
    std::variant<Root, Normal> v;

    // Root, with that name.
    [[nodiscard]] static ContainerIdRaw from(std::string_view name) { return {Root{InternalString(name)}}; }
    friend bool operator==(const ContainerIdRaw&, const ContainerIdRaw&) = default;
};

// The root container `name` of `kind`; the arena is not consulted.
[[nodiscard]] inline ContainerID into_container_id(std::string_view name, const SharedArena& /*arena*/,
                                                   ContainerType kind) {
    return ContainerID::new_root(name, kind);
}

} // namespace kivo
