#pragma once

// Delta run-length column bytes: the run-length bytes (rle_decoder.h) of the
// differences d1 = v1 - 0, dk = vk - v(k-1), each a signed 128-bit value.
// The running sum saturates at the 128-bit limits and must fit the column's
// element type, else the column is refused.

#include "kivo-internal/columnar/rle_decoder.h"

#include <limits>
#include <type_traits>

namespace kivo::columnar {

template <typename T>
requires std::is_integral_v<T> &&(sizeof(T) <= 8) class DeltaRleDecoder {
public:
    explicit DeltaRleDecoder(std::span<const std::uint8_t> bytes) : deltas_(bytes) {}

    // The next value; none at the end of the column.
    [[nodiscard]] std::expected<std::optional<T>, ColumnarError> try_next() {
        auto delta = deltas_.try_next();
        if (!delta) {
            return std::unexpected(std::move(delta.error()));
        }
        if (!*delta) {
            return std::optional<T>{};
        }
        absolute_ = saturating_add(absolute_, **delta);
        if (absolute_ < Int128(std::numeric_limits<T>::min()) ||
            absolute_ > Int128(std::numeric_limits<T>::max())) {
            return std::unexpected(
                rle_decode_error(int128_to_string(absolute_) + " cannot be safely converted from i128"));
        }
        return std::optional<T>(T(absolute_));
    }

    // Every remaining value; on an error nothing is returned.
    [[nodiscard]] std::expected<std::vector<T>, ColumnarError> decode() {
        std::vector<T> out;
        while (true) {
            auto next = try_next();
            if (!next) {
                return std::unexpected(std::move(next.error()));
            }
            if (!*next) {
                return out;
            }
            out.push_back(**next);
        }
    }

private:
    RleDecoder<Int128> deltas_;
    Int128 absolute_ = 0;
};

} // namespace kivo::columnar
