#pragma once
// The compact binary form of a value, read from a column cursor instead of
// a byte slice. Same layout and errors as KivoValue::deserialize; the
// cursor is advanced past the value, and left where it was on failure.
#include <expected>

#include "kivo-columnar/cursor.h"
#include "kivo-common/value.h"

namespace kivo {

[[nodiscard]] inline std::expected<KivoValue, DeserializeError> deserialize_value(columnar::Cursor& cursor) {
    ByteReader in(cursor.finalize());
    auto value = KivoValue::deserialize(in);
    if (value) {
        (void)cursor.try_take_n(in.position());
    }
    return value;
}

} // namespace kivo
