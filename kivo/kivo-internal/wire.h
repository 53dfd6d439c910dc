#pragma once
// Small helpers shared by the compact binary forms that cross devices
// (presence batches, cursors): reader failures as text, and the one-byte
// presence flag of an optional field.
#include "kivo-common/leb128.h"

#include <expected>
#include <string>

namespace kivo::wire {

inline constexpr const char* kBadOptionMessage = "Found an Option discriminant that wasn't 0 or 1";

inline std::string describe(DeserializeError e) {
    return deserialize_error_message(e);
}

// Reads the presence byte of an optional field: 0 absent, 1 present.
[[nodiscard]] inline std::expected<bool, std::string> read_presence(ByteReader& in) {
    auto b = in.read_u8();
    if (!b) {
        return std::unexpected(describe(b.error()));
    }
    if (*b > 1) {
        return std::unexpected(std::string(kBadOptionMessage));
    }
    return *b == 1;
}

} // namespace kivo::wire
