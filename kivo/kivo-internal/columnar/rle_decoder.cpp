#include "kivo-internal/columnar/rle_decoder.h"

namespace kivo::columnar {

ColumnarError serialize_error(DeserializeError error) {
    return ColumnarError::make(ColumnarError::Kind::SerializeError, deserialize_error_message(error));
}

ColumnarError rle_decode_error(std::string text) {
    return ColumnarError::make(ColumnarError::Kind::RleDecodeError, std::move(text));
}

std::expected<std::optional<RleHeader>, ColumnarError> read_rle_header(Cursor& cursor) {
    if (cursor.at_end()) {
        return std::optional<RleHeader>{};
    }
    auto raw = cursor.read_zigzag_i64();
    if (!raw) {
        return std::unexpected(serialize_error(raw.error()));
    }
    const std::int64_t n = *raw;
    RleHeader header;
    if (n < 0) {
        // -n without overflow for the smallest i64.
        header.count = std::uint64_t(-(n + 1)) + 1;
        header.literal = true;
    } else {
        header.count = std::uint64_t(n);
    }
    if (header.count > kRleMax) {
        return std::unexpected(
            rle_decode_error("decode Rle count is too large : " + std::to_string(header.count)));
    }
    if (header.count == 0) {
        return std::unexpected(rle_decode_error("Invalid count"));
    }
    return std::optional<RleHeader>(header);
}

} // namespace kivo::columnar
