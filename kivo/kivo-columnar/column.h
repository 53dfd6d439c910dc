#pragma once

// The column kinds of row tables (ColumnTrait): each encodes a whole column
// of values into its bytes, decodes a whole column from bytes, and names
// the lazy decoder that row iterators use.
//
//   PlainColumn<T>        LEB128 count, then each value in the compact
//                         binary form (serde.h)
//   RleColumn<T>          run-length groups (strategy/rle.h); T u8, u32, u64
//   DeltaRleColumn<T>     run-length groups of differences; T integral
//   BoolRleColumn         alternating false/true counts
//   DeltaOfDeltaColumn    delta-of-delta bit stream (strategy/delta_of_delta.h)
//
// An empty column is 00 for PlainColumn, nothing for the three run-length
// kinds and 00 00 for DeltaOfDeltaColumn.

#include "kivo-columnar/serde.h"
#include "kivo-columnar/strategy/delta_of_delta.h"
#include "kivo-columnar/strategy/rle.h"
#include "kivo-common/value.h"

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kivo::columnar {

// ---- Values of plain columns ----------------------------------------------

template <typename T>
struct PlainValue;

template <>
struct PlainValue<std::uint8_t> {
    static void write(ColumnarEncoder& e, std::uint8_t v) { e.write_u8(v); }
    static std::expected<std::uint8_t, ColumnarError> read(ColumnarDecoder& d) { return d.read_u8(); }
};
template <>
struct PlainValue<bool> {
    static void write(ColumnarEncoder& e, bool v) { e.write_bool(v); }
    static std::expected<bool, ColumnarError> read(ColumnarDecoder& d) { return d.read_bool(); }
};
template <>
struct PlainValue<std::uint32_t> {
    static void write(ColumnarEncoder& e, std::uint32_t v) { e.write_u32(v); }
    static std::expected<std::uint32_t, ColumnarError> read(ColumnarDecoder& d) { return d.read_u32(); }
};
template <>
struct PlainValue<std::uint64_t> {
    static void write(ColumnarEncoder& e, std::uint64_t v) { e.write_u64(v); }
    static std::expected<std::uint64_t, ColumnarError> read(ColumnarDecoder& d) { return d.read_u64(); }
};
template <>
struct PlainValue<std::int32_t> {
    static void write(ColumnarEncoder& e, std::int32_t v) { e.write_i32(v); }
    static std::expected<std::int32_t, ColumnarError> read(ColumnarDecoder& d) { return d.read_i32(); }
};
template <>
struct PlainValue<std::int64_t> {
    static void write(ColumnarEncoder& e, std::int64_t v) { e.write_i64(v); }
    static std::expected<std::int64_t, ColumnarError> read(ColumnarDecoder& d) { return d.read_i64(); }
};
template <>
struct PlainValue<std::string> {
    static void write(ColumnarEncoder& e, const std::string& v) { e.write_str(v); }
    static std::expected<std::string, ColumnarError> read(ColumnarDecoder& d) {
        auto s = d.read_str();
        if (!s) {
            return std::unexpected(std::move(s.error()));
        }
        return std::string(*s);
    }
};
template <>
struct PlainValue<std::vector<std::uint8_t>> {
    static void write(ColumnarEncoder& e, const std::vector<std::uint8_t>& v) { e.write_bytes(v); }
    static std::expected<std::vector<std::uint8_t>, ColumnarError> read(ColumnarDecoder& d) {
        auto s = d.read_bytes();
        if (!s) {
            return std::unexpected(std::move(s.error()));
        }
        return std::vector<std::uint8_t>(s->begin(), s->end());
    }
};
// A KivoValue in its own compact binary form (KivoValue::serialize).
template <>
struct PlainValue<KivoValue> {
    static void write(ColumnarEncoder& e, const KivoValue& v) { e.write_raw(v.to_bytes()); }
    static std::expected<KivoValue, ColumnarError> read(ColumnarDecoder& d);
};

// Lazy reader of a plain column: the count, then one value per step. Bytes
// that end inside a value end the column; other failures are errors.
template <typename T>
class PlainDecoder {
public:
    explicit PlainDecoder(std::span<const std::uint8_t> bytes) : dec_(bytes) {}

    [[nodiscard]] std::expected<std::optional<T>, ColumnarError> try_next() {
        if (!started_) {
            started_ = true;
            auto count = dec_.read_usize();
            if (!count) {
                if (is_end(count.error())) {
                    return std::optional<T>{};
                }
                return std::unexpected(std::move(count.error()));
            }
            left_ = *count;
        }
        if (left_ == 0) {
            return std::optional<T>{};
        }
        auto v = PlainValue<T>::read(dec_);
        if (!v) {
            left_ = 0;
            if (is_end(v.error())) {
                return std::optional<T>{};
            }
            return std::unexpected(std::move(v.error()));
        }
        --left_;
        return std::optional<T>(std::move(*v));
    }

private:
    static bool is_end(const ColumnarError& e) {
        return e.kind == ColumnarError::Kind::SerializeError &&
               e.message == deserialize_error_message(DeserializeError::UnexpectedEnd);
    }
    ColumnarDecoder dec_;
    std::uint64_t left_ = 0;
    bool started_ = false;
};

// ---- Column kinds ----------------------------------------------------------

template <typename Kind>
concept ColumnTrait = requires(const std::vector<typename Kind::value_type>& values,
                               std::span<const std::uint8_t> bytes) {
    { Kind::encode(values) } -> std::same_as<std::expected<std::vector<std::uint8_t>, ColumnarError>>;
    {
        Kind::decode(bytes)
        } -> std::same_as<std::expected<std::vector<typename Kind::value_type>, ColumnarError>>;
};

template <typename T>
struct PlainColumn {
    using value_type = T;
    using Lazy = PlainDecoder<T>;
    static std::expected<std::vector<std::uint8_t>, ColumnarError> encode(const std::vector<T>& values) {
        ColumnarEncoder enc;
        enc.write_usize(values.size());
        for (const T& v : values) {
            PlainValue<T>::write(enc, v);
        }
        return std::move(enc).into_bytes();
    }
    static std::expected<std::vector<T>, ColumnarError> decode(std::span<const std::uint8_t> bytes) {
        ColumnarDecoder dec(bytes);
        auto count = dec.read_usize();
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        std::vector<T> out;
        // Each value takes at least one byte: never reserve beyond the input.
        out.reserve(std::min<std::uint64_t>(*count, bytes.size()));
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto v = PlainValue<T>::read(dec);
            if (!v) {
                return std::unexpected(std::move(v.error()));
            }
            out.push_back(std::move(*v));
        }
        return out;
    }
    // The declared count once every value is read and checked.
    static std::expected<std::uint64_t, ColumnarError> count(std::span<const std::uint8_t> bytes) {
        ColumnarDecoder dec(bytes);
        auto count = dec.read_usize();
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        for (std::uint64_t i = 0; i < *count; ++i) {
            if (auto v = PlainValue<T>::read(dec); !v) {
                return std::unexpected(std::move(v.error()));
            }
        }
        return *count;
    }
    // The first n values (at most the column's own count).
    static std::expected<std::vector<T>, ColumnarError> decode_n(std::span<const std::uint8_t> bytes,
                                                                 std::uint64_t n) {
        ColumnarDecoder dec(bytes);
        auto count = dec.read_usize();
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        n = std::min(n, *count);
        std::vector<T> out;
        out.reserve(std::min<std::uint64_t>(n, bytes.size()));
        for (std::uint64_t i = 0; i < n; ++i) {
            auto v = PlainValue<T>::read(dec);
            if (!v) {
                return std::unexpected(std::move(v.error()));
            }
            out.push_back(std::move(*v));
        }
        return out;
    }
};

template <typename T>
struct RleColumn {
    using value_type = T;
    using Lazy = RleDecoder<T>;
    static std::expected<std::vector<std::uint8_t>, ColumnarError> encode(const std::vector<T>& values) {
        RleEncoder<T> enc;
        for (const T& v : values) {
            enc.append(v);
        }
        return std::move(enc).finish();
    }
    static std::expected<std::vector<T>, ColumnarError> decode(std::span<const std::uint8_t> bytes) {
        return RleDecoder<T>(bytes).decode();
    }
    static std::expected<std::uint64_t, ColumnarError> count(std::span<const std::uint8_t> bytes) {
        return RleDecoder<T>(bytes).count();
    }
    // The first n values; n must not exceed count(bytes).
    static std::expected<std::vector<T>, ColumnarError> decode_n(std::span<const std::uint8_t> bytes,
                                                                 std::uint64_t n) {
        auto r = RleDecoder<T>(bytes).take_n_finalize(n);
        if (!r) {
            return std::unexpected(std::move(r.error()));
        }
        return std::move(r->first);
    }
};

template <typename T>
struct DeltaRleColumn {
    using value_type = T;
    using Lazy = DeltaRleDecoder<T>;
    static std::expected<std::vector<std::uint8_t>, ColumnarError> encode(const std::vector<T>& values) {
        DeltaRleEncoder enc;
        for (const T& v : values) {
            enc.append(v);
        }
        return std::move(enc).finish();
    }
    static std::expected<std::vector<T>, ColumnarError> decode(std::span<const std::uint8_t> bytes) {
        return DeltaRleDecoder<T>(bytes).decode();
    }
    static std::expected<std::uint64_t, ColumnarError> count(std::span<const std::uint8_t> bytes) {
        return DeltaRleDecoder<T>(bytes).count();
    }
    // The first n values; n must not exceed count(bytes).
    static std::expected<std::vector<T>, ColumnarError> decode_n(std::span<const std::uint8_t> bytes,
                                                                 std::uint64_t n) {
        DeltaRleDecoder<T> dec(bytes);
        std::vector<T> out;
        out.reserve(std::min<std::uint64_t>(n, 1 << 16));
        for (std::uint64_t i = 0; i < n; ++i) {
            auto v = dec.try_next();
            if (!v) {
                return std::unexpected(std::move(v.error()));
            }
            if (!*v) {
                return std::unexpected(fewer_than_n_error(n));
            }
            out.push_back(**v);
        }
        return out;
    }
};

struct BoolRleColumn {
    using value_type = bool;
    using Lazy = BoolRleIter;
    static std::expected<std::vector<std::uint8_t>, ColumnarError> encode(const std::vector<bool>& values) {
        BoolRleEncoder enc;
        for (bool v : values) {
            enc.append(v);
        }
        return std::move(enc).finish();
    }
    static std::expected<std::vector<bool>, ColumnarError> decode(std::span<const std::uint8_t> bytes) {
        return BoolRleDecoder(bytes).decode();
    }
    static std::expected<std::uint64_t, ColumnarError> count(std::span<const std::uint8_t> bytes) {
        return BoolRleDecoder(bytes).count();
    }
    // The first n values; n must not exceed count(bytes).
    static std::expected<std::vector<bool>, ColumnarError> decode_n(std::span<const std::uint8_t> bytes,
                                                                    std::uint64_t n) {
        auto r = BoolRleDecoder(bytes).take_n_finalize(n);
        if (!r) {
            return std::unexpected(std::move(r.error()));
        }
        return std::move(r->first);
    }
};

// Encoded from i64 values; decoded whole by reading every value the stream
// holds, as i64.
struct DeltaOfDeltaColumn {
    using value_type = std::int64_t;
    static std::expected<std::vector<std::uint8_t>, ColumnarError>
    encode(const std::vector<std::int64_t>& values) {
        DeltaOfDeltaEncoder enc;
        for (std::int64_t v : values) {
            if (auto r = enc.append(v); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
        return std::move(enc).finish();
    }
};

} // namespace kivo::columnar
