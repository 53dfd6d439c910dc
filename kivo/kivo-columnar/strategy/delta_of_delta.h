#pragma once

// Delta-of-delta column bytes (DeltaOfDeltaColumn), for slowly changing
// steps such as timestamps and Lamport times:
//
//   head       optional signed varint: 00 for an empty column, else 01 and
//              the first value
//   bits       one byte: meaningful bits in the last stream byte, 1..8; 0
//              when there is no stream (fewer than two values)
//   stream     per later value a code of dod = step - previous step (the
//              step before the second value counts as 0), packed most
//              significant bit first into 64-bit words; full words as 8
//              big-endian bytes, the last as its first ceil(used / 8) bytes
//
//   dod                    prefix  payload
//   0                      0       -
//   -63 ..= 64             10      7 bits, dod + 63
//   -255 ..= 256           110     9 bits, dod + 255
//   -2047 ..= 2048         1110    12 bits, dod + 2047
//   -1048575 ..= 1048576   11110   21 bits, dod + 1048575
//   anything else          11111   64 bits, two's complement
//
// The column has no length of its own: a reader takes exactly n values and
// hands back the bytes after the last stream byte it used.

#include "kivo-columnar/serde.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kivo::columnar {

class BitWriter {
public:
    // `value` holds at most `bits` significant bits (1..64).
    void write(std::uint64_t value, int bits);
    [[nodiscard]] const std::vector<std::uint64_t>& words() const { return words_; }
    [[nodiscard]] int used() const { return used_; }

private:
    std::vector<std::uint64_t> words_{0};
    int used_ = 0;
};

class BitReader {
public:
    BitReader(std::span<const std::uint8_t> bytes, std::uint8_t last_used_bits)
        : bytes_(bytes), last_used_bits_(last_used_bits) {}

    // The next `bits` bits (1..64), most significant first; none when fewer
    // remain.
    [[nodiscard]] std::optional<std::uint64_t> read(int bits);
    // The bytes after the last byte from which bits were taken.
    [[nodiscard]] std::span<const std::uint8_t> rest() const {
        return bytes_.subspan(std::min(bytes_.size(), pos_ + (bit_offset_ > 0 ? 1 : 0)));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    int bit_offset_ = 0;
    std::uint8_t last_used_bits_ = 0;
};

class DeltaOfDeltaEncoder {
public:
    DeltaOfDeltaEncoder() = default;
    static DeltaOfDeltaEncoder new_() { return {}; }

    // Fails with "delta overflow 64 bits" or "delta of delta overflow 64 bits".
    [[nodiscard]] std::expected<void, ColumnarError> append(std::int64_t value);
    [[nodiscard]] std::vector<std::uint8_t> finish() &&;

private:
    std::optional<std::int64_t> head_;
    BitWriter bits_;
    std::int64_t prev_value_ = 0;
    std::int64_t prev_delta_ = 0;
    bool use_bits_ = false;
};

class DeltaOfDeltaDecoder {
public:
    [[nodiscard]] static std::expected<DeltaOfDeltaDecoder, ColumnarError>
    new_(std::span<const std::uint8_t> bytes);

    // n values read as u32, and the rest of the input after the stream bytes
    // that were used. Fails with "The elements of decoder is less than n (n)"
    // when the stream ends early and "delta overflow 64 bits" when a step
    // leaves the i64 range, which no writer produces.
    [[nodiscard]] std::expected<std::pair<std::vector<std::uint32_t>, std::span<const std::uint8_t>>,
                                ColumnarError>
    take_n_finalize(std::size_t n) &&;
    // The same with the values kept as i64.
    [[nodiscard]] std::expected<std::pair<std::vector<std::int64_t>, std::span<const std::uint8_t>>,
                                ColumnarError>
    take_n_finalize_i64(std::size_t n) &&;

private:
    DeltaOfDeltaDecoder(std::optional<std::int64_t> head, BitReader reader) : head_(head), reader_(reader) {}
    [[nodiscard]] std::expected<std::int64_t, ColumnarError> next_value(std::size_t n);

    std::optional<std::int64_t> head_;
    BitReader reader_;
    std::int64_t prev_value_ = 0;
    std::int64_t prev_delta_ = 0;
};

} // namespace kivo::columnar
