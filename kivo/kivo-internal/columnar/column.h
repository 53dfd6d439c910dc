#pragma once

// Whole-column decoding of the run-length and delta run-length column kinds:
// the bytes of one column become its values, or a ColumnarError. The bytes
// are borrowed for the call only; the column value owns what it returns.

#include "kivo-internal/columnar/delta_rle_decoder.h"
#include "kivo-internal/columnar/rle_decoder.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kivo::columnar {

// What a record declaration may say about one of its columns. Decoding
// leaves it empty.
struct ColumnAttr {
    std::optional<std::size_t> index;
    bool optional = false;

    friend bool operator==(const ColumnAttr&, const ColumnAttr&) = default;
};

template <typename T>
struct ColumnValue {
    std::vector<T> data;
    std::optional<ColumnAttr> attr;

    friend bool operator==(const ColumnValue&, const ColumnValue&) = default;
};

// A run-length column of unsigned 64-bit values.
struct RleColumn {
    [[nodiscard]] static std::expected<ColumnValue<std::uint64_t>, ColumnarError>
    decode(std::span<const std::uint8_t> bytes);
};

// A delta run-length column of 32-bit signed, 64-bit signed or 64-bit
// unsigned values.
template <typename T>
requires std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t> ||
    std::is_same_v<T, std::uint64_t>
struct DeltaRleColumn {
    [[nodiscard]] static std::expected<ColumnValue<T>, ColumnarError>
    decode(std::span<const std::uint8_t> bytes) {
        DeltaRleDecoder<T> decoder(bytes);
        auto values = decoder.decode();
        if (!values) {
            return std::unexpected(std::move(values.error()));
        }
        return ColumnValue<T>{std::move(*values), {}};
    }
};

} // namespace kivo::columnar
