#pragma once

// The byte cursor every columnar reader works on, and the 128-bit helpers of
// the delta columns. The cursor borrows its bytes; the position never passes
// the end bound, and a failed read leaves the position where it was.
//
//   unsigned varint   LEB128, 7 bits per byte, low group first, bit 7 set on
//                     every byte but the last. 32-bit: at most 5 bytes, the
//                     fifth at most 15; 64-bit: at most 10, the tenth 0 or 1;
//                     128-bit: at most 19, the nineteenth below 4.
//   signed varint     zigzag (0, -1, 1, -2, ... -> 0, 1, 2, 3, ...), then an
//                     unsigned varint of the same width.

#include "kivo-common/leb128.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kivo::columnar {

using Int128 = __int128;
using UInt128 = unsigned __int128;

inline constexpr Int128 kInt128Max = Int128(~UInt128(0) >> 1);
inline constexpr Int128 kInt128Min = -kInt128Max - 1;

class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> data) : data_(data), end_(data.size()) {}

    [[nodiscard]] std::size_t position() const { return pos_; }
    [[nodiscard]] std::size_t end() const { return end_; }
    [[nodiscard]] std::size_t remaining() const { return end_ - pos_; }
    [[nodiscard]] bool at_end() const { return pos_ >= end_; }
    // The unread rest of the bytes.
    [[nodiscard]] std::span<const std::uint8_t> finalize() const { return data_.subspan(pos_, end_ - pos_); }

    [[nodiscard]] std::expected<std::uint8_t, DeserializeError> pop();
    // The next n bytes as a borrowed slice.
    [[nodiscard]] std::expected<std::span<const std::uint8_t>, DeserializeError> try_take_n(std::size_t n);
    [[nodiscard]] std::expected<std::uint32_t, DeserializeError> read_varint_u32();
    [[nodiscard]] std::expected<std::uint64_t, DeserializeError> read_varint_u64();
    [[nodiscard]] std::expected<UInt128, DeserializeError> read_varint_u128();
    [[nodiscard]] std::expected<std::int32_t, DeserializeError> read_zigzag_i32();
    [[nodiscard]] std::expected<std::int64_t, DeserializeError> read_zigzag_i64();
    [[nodiscard]] std::expected<Int128, DeserializeError> read_zigzag_i128();

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// Decimal text of a 128-bit integer.
[[nodiscard]] std::string int128_to_string(Int128 value);

// Saturating 128-bit addition and subtraction.
[[nodiscard]] Int128 saturating_add(Int128 a, Int128 b);
[[nodiscard]] Int128 saturating_sub(Int128 a, Int128 b);

} // namespace kivo::columnar
