#pragma once

// The compact binary form that every columnar byte is written in, its writer
// (ColumnarEncoder) and reader (ColumnarDecoder), and the framing of
// columnar records.
//
//   unsigned integer   unsigned LEB128 (cursor.h for the length limits)
//   signed integer     zigzag, then unsigned LEB128
//   u8                 one raw byte
//   bool               one byte, 0 or 1
//   optional           0 absent; 1 then the value
//   bytes, text        LEB128 length, then the bytes (text as UTF-8)
//   sequence           LEB128 count, then the elements
//   structure          the fields in declaration order, no header
//   enumeration        LEB128 variant index, then the variant's fields
//
// A columnar record is a sequence of its fields: the LEB128 field count, then
// each field, a row vector as a row table (table.h) and anything else in the
// form above. Nothing else is written: no magic, version or checksum; owners
// of the bytes (the change store, the key-value store) add those.

#include "kivo-columnar/cursor.h"
#include "kivo-common/columnar_error.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::columnar {

// ---- Errors ----------------------------------------------------------------

inline constexpr const char* kBadOptionMessage = "Found an Option discriminant that wasn't 0 or 1";
inline constexpr const char* kBadEnumMessage = "Found an enum discriminant that was out of range";
inline constexpr const char* kWrongElementCountMessage = "Serde Deserialization Error: wrong element count";
inline constexpr const char* kColumnDecodeFailedMessage =
    "Serde Deserialization Error: column did not decode";
inline constexpr const char* kColumnEncodeFailedMessage = "Serde Serialization Error: column did not encode";

// A failure of the compact binary reader, as a column error.
[[nodiscard]] ColumnarError serialize_error(DeserializeError error);
[[nodiscard]] ColumnarError serialize_error(std::string_view description);
[[nodiscard]] ColumnarError rle_decode_error(std::string text);
[[nodiscard]] ColumnarError rle_encode_error(std::string text);

// ---- Writer ----------------------------------------------------------------

class ColumnarEncoder {
public:
    ColumnarEncoder() = default;

    void write_u8(std::uint8_t v) { out_.push_back(v); }
    void write_bool(bool v) { out_.push_back(v ? 1 : 0); }
    void write_u32(std::uint32_t v) { write_varint(out_, v); }
    void write_u64(std::uint64_t v) { write_varint(out_, v); }
    void write_usize(std::uint64_t v) { write_varint(out_, v); }
    void write_u128(UInt128 v);
    void write_i32(std::int32_t v) { write_zigzag32(out_, v); }
    void write_i64(std::int64_t v) { write_zigzag64(out_, v); }
    void write_i128(Int128 v) { write_u128((UInt128(v) << 1) ^ UInt128(v >> 127)); }
    void write_bytes(std::span<const std::uint8_t> bytes) { kivo::write_bytes(out_, bytes); }
    void write_str(std::string_view text) { kivo::write_str(out_, text); }
    // Bytes with no length in front.
    void write_raw(std::span<const std::uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

    [[nodiscard]] std::size_t size() const { return out_.size(); }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return out_; }
    [[nodiscard]] std::vector<std::uint8_t> into_bytes() && { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// ---- Reader ----------------------------------------------------------------

// Reads over a cursor it owns. Every read is bounds-checked; its failure is a
// SerializeError naming the failure kind.
class ColumnarDecoder {
public:
    explicit ColumnarDecoder(std::span<const std::uint8_t> bytes) : cursor_(bytes) {}

    [[nodiscard]] std::expected<std::uint8_t, ColumnarError> read_u8();
    [[nodiscard]] std::expected<bool, ColumnarError> read_bool();
    // The presence byte of an optional value.
    [[nodiscard]] std::expected<bool, ColumnarError> read_option_tag();
    [[nodiscard]] std::expected<std::uint32_t, ColumnarError> read_u32();
    [[nodiscard]] std::expected<std::uint64_t, ColumnarError> read_u64();
    [[nodiscard]] std::expected<std::uint64_t, ColumnarError> read_usize() { return read_u64(); }
    [[nodiscard]] std::expected<UInt128, ColumnarError> read_u128();
    [[nodiscard]] std::expected<std::int32_t, ColumnarError> read_i32();
    [[nodiscard]] std::expected<std::int64_t, ColumnarError> read_i64();
    [[nodiscard]] std::expected<Int128, ColumnarError> read_i128();
    // A length-prefixed byte string, borrowed from the input.
    [[nodiscard]] std::expected<std::span<const std::uint8_t>, ColumnarError> read_bytes();
    // A length-prefixed UTF-8 text, borrowed from the input.
    [[nodiscard]] std::expected<std::string_view, ColumnarError> read_str();
    // An enumeration index below `variants`.
    [[nodiscard]] std::expected<std::uint64_t, ColumnarError> read_enum_index(std::uint64_t variants);

    [[nodiscard]] Cursor& cursor() { return cursor_; }
    // The unread rest of the input.
    [[nodiscard]] std::span<const std::uint8_t> finalize() const { return cursor_.finalize(); }

private:
    Cursor cursor_;
};

// ---- Records ---------------------------------------------------------------

inline void write_record_header(ColumnarEncoder& enc, std::size_t fields) {
    enc.write_usize(fields);
}

// Reads a record's field count; fewer fields than `declared` is a failure,
// more are accepted (the extra fields stay unread).
[[nodiscard]] std::expected<void, ColumnarError> read_record_header(ColumnarDecoder& dec,
                                                                    std::size_t declared);

// A value with `encode(ColumnarEncoder&)` and a static `decode(ColumnarDecoder&)`.
template <typename T>
concept ColumnarRecord = requires(const T& value, ColumnarEncoder& enc, ColumnarDecoder& dec) {
    { value.encode(enc) } -> std::same_as<std::expected<void, ColumnarError>>;
    { T::decode(dec) } -> std::same_as<std::expected<T, ColumnarError>>;
};

template <ColumnarRecord T>
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ColumnarError> to_vec(const T& value) {
    ColumnarEncoder enc;
    if (auto r = value.encode(enc); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return std::move(enc).into_bytes();
}

// Trailing bytes after the value are not checked.
template <ColumnarRecord T>
[[nodiscard]] std::expected<T, ColumnarError> from_bytes(std::span<const std::uint8_t> bytes) {
    ColumnarDecoder dec(bytes);
    return T::decode(dec);
}

} // namespace kivo::columnar
