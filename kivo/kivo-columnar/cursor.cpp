#include "kivo-columnar/cursor.h"

#include <algorithm>

namespace kivo::columnar {

namespace {

// An unsigned varint of at most `max_bytes` bytes whose last allowed byte
// must be below `last_limit`. The position moves only on success.
template <typename U>
std::expected<U, DeserializeError> read_varint(std::span<const std::uint8_t> data, std::size_t& pos,
                                               std::size_t end, int max_bytes, std::uint8_t last_limit) {
    std::size_t p = pos;
    U out = 0;
    for (int i = 0; i < max_bytes; ++i) {
        if (p >= end) {
            return std::unexpected(DeserializeError::UnexpectedEnd);
        }
        const std::uint8_t b = data[p++];
        if (i == max_bytes - 1 && b >= last_limit) {
            return std::unexpected(DeserializeError::BadVarint);
        }
        out |= U(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) {
            pos = p;
            return out;
        }
    }
    return std::unexpected(DeserializeError::BadVarint);
}

} // namespace

std::expected<std::uint8_t, DeserializeError> Cursor::pop() {
    if (pos_ + 1 > end_) {
        return std::unexpected(DeserializeError::UnexpectedEnd);
    }
    return data_[pos_++];
}

std::expected<std::span<const std::uint8_t>, DeserializeError> Cursor::try_take_n(std::size_t n) {
    if (n > end_ - pos_) {
        return std::unexpected(DeserializeError::UnexpectedEnd);
    }
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
}

std::expected<std::uint32_t, DeserializeError> Cursor::read_varint_u32() {
    return read_varint<std::uint32_t>(data_, pos_, end_, 5, 16);
}

std::expected<std::uint64_t, DeserializeError> Cursor::read_varint_u64() {
    return read_varint<std::uint64_t>(data_, pos_, end_, 10, 2);
}

std::expected<UInt128, DeserializeError> Cursor::read_varint_u128() {
    return read_varint<UInt128>(data_, pos_, end_, 19, 4);
}

std::expected<std::int32_t, DeserializeError> Cursor::read_zigzag_i32() {
    auto v = read_varint_u32();
    if (!v) {
        return std::unexpected(v.error());
    }
    return zigzag_decode32(*v);
}

std::expected<std::int64_t, DeserializeError> Cursor::read_zigzag_i64() {
    auto v = read_varint_u64();
    if (!v) {
        return std::unexpected(v.error());
    }
    return zigzag_decode64(*v);
}

std::expected<Int128, DeserializeError> Cursor::read_zigzag_i128() {
    auto v = read_varint_u128();
    if (!v) {
        return std::unexpected(v.error());
    }
    return Int128(*v >> 1) ^ -Int128(*v & 1);
}

std::string int128_to_string(Int128 value) {
    if (value == 0) {
        return "0";
    }
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so the smallest value has one.
    UInt128 magnitude = negative ? UInt128(0) - UInt128(value) : UInt128(value);
    std::string digits;
    while (magnitude != 0) {
        digits.push_back(char('0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    if (negative) {
        digits.push_back('-');
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

Int128 saturating_add(Int128 a, Int128 b) {
    Int128 out;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? kInt128Max : kInt128Min;
    }
    return out;
}

Int128 saturating_sub(Int128 a, Int128 b) {
    Int128 out;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? kInt128Max : kInt128Min;
    }
    return out;
}

} // namespace kivo::columnar
