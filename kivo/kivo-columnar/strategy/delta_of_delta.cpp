#include "kivo-columnar/strategy/delta_of_delta.h"

#include <string>

namespace kivo::columnar {

void BitWriter::write(std::uint64_t value, int bits) {
    if (used_ == 64) {
        words_.push_back(bits == 64 ? value : value << (64 - bits));
        used_ = bits;
        return;
    }
    const int free = 64 - used_;
    if (bits > free) {
        const int spill = bits - free;
        words_.back() |= value >> spill;
        words_.push_back(value << (64 - spill));
        used_ = spill;
    } else {
        words_.back() |= (free - bits == 64) ? 0 : value << (free - bits);
        used_ += bits;
    }
}

std::optional<std::uint64_t> BitReader::read(int bits) {
    if (pos_ >= bytes_.size()) {
        return std::nullopt;
    }
    // A bit-count byte above 8 (corrupt input) must not make bits past the
    // end available.
    const std::int64_t total = 8 * std::int64_t(bytes_.size() - pos_) - bit_offset_;
    const std::int64_t available = std::min<std::int64_t>(total, total + last_used_bits_ - 8);
    if (available < bits) {
        return std::nullopt;
    }
    std::uint64_t out = 0;
    int left = bits;
    while (left > 0) {
        const int in_byte = 8 - bit_offset_;
        const int take = std::min(left, in_byte);
        const std::uint8_t byte = bytes_[pos_];
        const std::uint64_t chunk = (std::uint64_t(byte) >> (in_byte - take)) & ((1u << take) - 1);
        out = (take == 64 ? 0 : out << take) | chunk;
        left -= take;
        bit_offset_ += take;
        if (bit_offset_ == 8) {
            bit_offset_ = 0;
            ++pos_;
        }
    }
    return out;
}

std::expected<void, ColumnarError> DeltaOfDeltaEncoder::append(std::int64_t value) {
    if (!head_) {
        head_ = value;
        prev_value_ = value;
        return {};
    }
    use_bits_ = true;
    std::int64_t delta = 0;
    if (__builtin_sub_overflow(value, prev_value_, &delta)) {
        return std::unexpected(rle_encode_error("delta overflow 64 bits"));
    }
    std::int64_t dod = 0;
    if (__builtin_sub_overflow(delta, prev_delta_, &dod)) {
        return std::unexpected(rle_encode_error("delta of delta overflow 64 bits"));
    }
    prev_value_ = value;
    prev_delta_ = delta;
    if (dod == 0) {
        bits_.write(0, 1);
    } else if (dod >= -63 && dod <= 64) {
        bits_.write(0b10, 2);
        bits_.write(std::uint64_t(dod + 63), 7);
    } else if (dod >= -255 && dod <= 256) {
        bits_.write(0b110, 3);
        bits_.write(std::uint64_t(dod + 255), 9);
    } else if (dod >= -2047 && dod <= 2048) {
        bits_.write(0b1110, 4);
        bits_.write(std::uint64_t(dod + 2047), 12);
    } else if (dod >= -1048575 && dod <= 1048576) {
        bits_.write(0b11110, 5);
        bits_.write(std::uint64_t(dod + 1048575), 21);
    } else {
        bits_.write(0b11111, 5);
        bits_.write(std::uint64_t(dod), 64);
    }
    return {};
}

std::vector<std::uint8_t> DeltaOfDeltaEncoder::finish() && {
    ColumnarEncoder out;
    if (head_) {
        out.write_u8(1);
        out.write_i64(*head_);
    } else {
        out.write_u8(0);
    }
    const int used = bits_.used();
    std::uint8_t last_bits = 0;
    if (used % 8 != 0) {
        last_bits = std::uint8_t(used % 8);
    } else if (use_bits_) {
        last_bits = 8;
    }
    out.write_u8(last_bits);
    const auto& words = bits_.words();
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        for (int b = 7; b >= 0; --b) {
            out.write_u8(std::uint8_t(words[i] >> (8 * b)));
        }
    }
    const int tail_bytes = (used + 7) / 8;
    for (int b = 0; b < tail_bytes; ++b) {
        out.write_u8(std::uint8_t(words.back() >> (56 - 8 * b)));
    }
    return std::move(out).into_bytes();
}

std::expected<DeltaOfDeltaDecoder, ColumnarError>
DeltaOfDeltaDecoder::new_(std::span<const std::uint8_t> bytes) {
    Cursor cursor(bytes);
    auto tag = cursor.pop();
    if (!tag) {
        return std::unexpected(serialize_error(tag.error()));
    }
    std::optional<std::int64_t> head;
    if (*tag == 1) {
        auto v = cursor.read_zigzag_i64();
        if (!v) {
            return std::unexpected(serialize_error(v.error()));
        }
        head = *v;
    } else if (*tag != 0) {
        return std::unexpected(serialize_error(kBadOptionMessage));
    }
    auto last_bits = cursor.pop();
    if (!last_bits) {
        return std::unexpected(rle_decode_error("Invalid DeltaOfDelta input"));
    }
    return DeltaOfDeltaDecoder(head, BitReader(cursor.finalize(), *last_bits));
}

std::expected<std::int64_t, ColumnarError> DeltaOfDeltaDecoder::next_value(std::size_t n) {
    if (head_) {
        const std::int64_t v = *head_;
        head_.reset();
        prev_value_ = v;
        return v;
    }
    auto fail = [n] {
        return rle_decode_error("The elements of decoder is less than n (" + std::to_string(n) + ")");
    };
    auto bit = reader_.read(1);
    if (!bit) {
        return std::unexpected(fail());
    }
    if (*bit == 1) {
        // Prefix 1, then up to four more bits select the payload width.
        static constexpr int kWidths[] = {7, 9, 12, 21};
        static constexpr std::int64_t kBias[] = {-63, -255, -2047, -1048575};
        int width = 64;
        std::int64_t bias = 0;
        for (int i = 0; i < 4; ++i) {
            auto b = reader_.read(1);
            if (!b) {
                return std::unexpected(fail());
            }
            if (*b == 0) {
                width = kWidths[i];
                bias = kBias[i];
                break;
            }
        }
        auto payload = reader_.read(width);
        if (!payload) {
            return std::unexpected(fail());
        }
        const auto dod = std::int64_t(std::uint64_t(*payload) + std::uint64_t(bias));
        // The writer refuses steps that overflow, so such a stream is corrupt.
        if (__builtin_add_overflow(prev_delta_, dod, &prev_delta_)) {
            return std::unexpected(rle_decode_error("delta overflow 64 bits"));
        }
    }
    if (__builtin_add_overflow(prev_value_, prev_delta_, &prev_value_)) {
        return std::unexpected(rle_decode_error("delta overflow 64 bits"));
    }
    return prev_value_;
}

std::expected<std::pair<std::vector<std::int64_t>, std::span<const std::uint8_t>>, ColumnarError>
DeltaOfDeltaDecoder::take_n_finalize_i64(std::size_t n) && {
    std::vector<std::int64_t> out;
    out.reserve(std::min<std::size_t>(n, 1 << 16));
    for (std::size_t i = 0; i < n; ++i) {
        auto v = next_value(n);
        if (!v) {
            return std::unexpected(std::move(v.error()));
        }
        out.push_back(*v);
    }
    return std::pair{std::move(out), reader_.rest()};
}

std::expected<std::pair<std::vector<std::uint32_t>, std::span<const std::uint8_t>>, ColumnarError>
DeltaOfDeltaDecoder::take_n_finalize(std::size_t n) && {
    std::vector<std::uint32_t> out;
    out.reserve(std::min<std::size_t>(n, 1 << 16));
    for (std::size_t i = 0; i < n; ++i) {
        auto v = next_value(n);
        if (!v) {
            return std::unexpected(std::move(v.error()));
        }
        if (std::uint64_t(*v) > 0xFFFFFFFFull) {
            return std::unexpected(
                rle_decode_error(std::to_string(*v) + " cannot be safely converted from i128"));
        }
        out.push_back(std::uint32_t(*v));
    }
    return std::pair{std::move(out), reader_.rest()};
}

} // namespace kivo::columnar
