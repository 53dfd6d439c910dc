#pragma once
// Reading a container type from its text form.
#include <expected>
#include <string_view>

#include "kivo-common/container_kinds.h"
#include "kivo-common/error.h"

namespace kivo {

// "Map"/"map", "List"/"list", "Text"/"text", "Tree"/"tree",
// "Counter"/"counter", "MovableList"/"movableList", or "<anything>(<k>)"
// with k a code byte 0..255. Fails with KivoError::DecodeError.
[[nodiscard]] std::expected<ContainerType, KivoError> container_type_try_from(std::string_view text);

} // namespace kivo
