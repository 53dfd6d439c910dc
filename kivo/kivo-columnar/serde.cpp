#include "kivo-columnar/serde.h"

#include "kivo-common/leb128.h"

namespace kivo::columnar {

ColumnarError serialize_error(DeserializeError error) {
    return ColumnarError::make(ColumnarError::Kind::SerializeError, deserialize_error_message(error));
}

ColumnarError serialize_error(std::string_view description) {
    return ColumnarError::make(ColumnarError::Kind::SerializeError, std::string(description));
}

ColumnarError rle_decode_error(std::string text) {
    return ColumnarError::make(ColumnarError::Kind::RleDecodeError, std::move(text));
}

ColumnarError rle_encode_error(std::string text) {
    return ColumnarError::make(ColumnarError::Kind::RleEncodeError, std::move(text));
}

void ColumnarEncoder::write_u128(UInt128 v) {
    while (v >= 0x80) {
        out_.push_back(std::uint8_t(v | 0x80));
        v >>= 7;
    }
    out_.push_back(std::uint8_t(v));
}

namespace {
template <typename T>
std::expected<T, ColumnarError> lift(std::expected<T, DeserializeError> r) {
    if (!r) {
        return std::unexpected(serialize_error(r.error()));
    }
    return *r;
}
} // namespace

std::expected<std::uint8_t, ColumnarError> ColumnarDecoder::read_u8() {
    return lift(cursor_.pop());
}

std::expected<bool, ColumnarError> ColumnarDecoder::read_bool() {
    auto b = cursor_.pop();
    if (!b) {
        return std::unexpected(serialize_error(b.error()));
    }
    if (*b > 1) {
        return std::unexpected(serialize_error(DeserializeError::BadBool));
    }
    return *b == 1;
}

std::expected<bool, ColumnarError> ColumnarDecoder::read_option_tag() {
    auto b = cursor_.pop();
    if (!b) {
        return std::unexpected(serialize_error(b.error()));
    }
    if (*b > 1) {
        return std::unexpected(serialize_error(kBadOptionMessage));
    }
    return *b == 1;
}

std::expected<std::uint32_t, ColumnarError> ColumnarDecoder::read_u32() {
    return lift(cursor_.read_varint_u32());
}
std::expected<std::uint64_t, ColumnarError> ColumnarDecoder::read_u64() {
    return lift(cursor_.read_varint_u64());
}
std::expected<UInt128, ColumnarError> ColumnarDecoder::read_u128() {
    return lift(cursor_.read_varint_u128());
}
std::expected<std::int32_t, ColumnarError> ColumnarDecoder::read_i32() {
    return lift(cursor_.read_zigzag_i32());
}
std::expected<std::int64_t, ColumnarError> ColumnarDecoder::read_i64() {
    return lift(cursor_.read_zigzag_i64());
}
std::expected<Int128, ColumnarError> ColumnarDecoder::read_i128() {
    return lift(cursor_.read_zigzag_i128());
}

std::expected<std::span<const std::uint8_t>, ColumnarError> ColumnarDecoder::read_bytes() {
    auto len = cursor_.read_varint_u64();
    if (!len) {
        return std::unexpected(serialize_error(len.error()));
    }
    return lift(cursor_.try_take_n(*len));
}

std::expected<std::string_view, ColumnarError> ColumnarDecoder::read_str() {
    auto bytes = read_bytes();
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (!is_valid_utf8(*bytes)) {
        return std::unexpected(serialize_error(DeserializeError::BadUtf8));
    }
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::expected<std::uint64_t, ColumnarError> ColumnarDecoder::read_enum_index(std::uint64_t variants) {
    auto index = read_u64();
    if (!index) {
        return index;
    }
    if (*index >= variants) {
        return std::unexpected(serialize_error(kBadEnumMessage));
    }
    return index;
}

std::expected<void, ColumnarError> read_record_header(ColumnarDecoder& dec, std::size_t declared) {
    auto count = dec.read_usize();
    if (!count) {
        return std::unexpected(std::move(count.error()));
    }
    if (*count < declared) {
        return std::unexpected(serialize_error(kWrongElementCountMessage));
    }
    return {};
}

} // namespace kivo::columnar
