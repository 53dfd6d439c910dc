#include "kivo-columnar/strategy/rle.h"

#include <string>

namespace kivo::columnar {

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

ColumnarError fewer_than_n_error(std::size_t n) {
    return rle_decode_error("The elements of decoder is less than n(" + std::to_string(n) + ")");
}

std::expected<std::optional<bool>, ColumnarError> BoolRleDecoder::try_next() {
    while (count_ == 0) {
        auto count = cursor_.read_varint_u64();
        if (!count) {
            return std::optional<bool>{};
        }
        if (*count > kRleMax) {
            return std::unexpected(
                rle_decode_error("decode Rle count is too large : " + std::to_string(*count)));
        }
        count_ = *count;
        last_ = !last_;
    }
    --count_;
    return std::optional<bool>(last_);
}

std::expected<std::uint64_t, ColumnarError> BoolRleDecoder::count() && {
    std::uint64_t total = count_;
    while (true) {
        auto count = cursor_.read_varint_u64();
        if (!count) {
            return total;
        }
        if (*count > kRleMax) {
            return std::unexpected(
                rle_decode_error("decode Rle count is too large : " + std::to_string(*count)));
        }
        total += *count;
    }
}

std::expected<std::vector<bool>, ColumnarError> BoolRleDecoder::decode() {
    std::vector<bool> out;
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

std::expected<std::pair<std::vector<bool>, std::span<const std::uint8_t>>, ColumnarError>
BoolRleDecoder::take_n_finalize(std::size_t n) && {
    std::vector<bool> out;
    out.reserve(std::min<std::size_t>(n, 1 << 16));
    for (std::size_t i = 0; i < n; ++i) {
        auto next = try_next();
        if (!next) {
            return std::unexpected(std::move(next.error()));
        }
        if (!*next) {
            return std::unexpected(fewer_than_n_error(n));
        }
        out.push_back(**next);
    }
    return std::pair{std::move(out), cursor_.finalize()};
}

std::expected<std::optional<bool>, ColumnarError> BoolRleIter::next() {
    while (count_ == 0) {
        auto count = cursor_.read_varint_u64();
        if (!count) {
            if (count.error() == DeserializeError::UnexpectedEnd) {
                return std::optional<bool>{};
            }
            return std::unexpected(serialize_error(count.error()));
        }
        if (*count > kRleMax) {
            return std::unexpected(
                rle_decode_error("decode Rle count is too large : " + std::to_string(*count)));
        }
        count_ = *count;
        last_ = !last_;
    }
    --count_;
    return std::optional<bool>(last_);
}

} // namespace kivo::columnar
