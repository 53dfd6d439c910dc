#pragma once
// The compact binary form of a value, read from a column cursor instead of
// a byte slice. Same layout and errors as KivoValue::deserialize; the
// cursor is advanced past the value, and left where it was on failure.
#include <expected>

#include "kivo-common/value.h"
#include "kivo-internal/columnar/column_cursor.h"

namespace kivo {

[[nodiscard]] inline std::expected<KivoValue, DeserializeError> deserialize_value(columnar::Cursor& cursor) {
    ByteReader in(cursor.finalize());
    auto value = KivoValue::deserialize(in);
    if (value) {
        for (size_t i = in.position(); i > 0; --i) {
            (void)cursor.pop();
        }
    }
    return value;
}

} // namespace kivo
