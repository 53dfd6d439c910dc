#pragma once

// Run-length column bytes, as read here (the writer emits the same form):
//
//   column  := run*                      -- lasts to the end of the bytes
//   run     := header value              -- header n > 0: value repeats n times
//            | header value{-n}          -- header n < 0: -n values, each once
//   header  := signed varint (zigzag i64, at most 10 bytes)
//
// A header of 0 is invalid, and so is a run longer than kRleMax values
// (exactly kRleMax is allowed), so a corrupt header cannot make a reader
// produce billions of values. The bytes may end only between runs: a header
// or value that is cut short, and a malformed varint, are decode errors, never
// a silent end of the column (a truncated column must not read as a shorter
// valid one).
//
// Values: a u64 column stores each value as an unsigned varint; a 128-bit
// column (the deltas of a delta run-length column) as a signed varint of at
// most 19 bytes.

#include "kivo-common/columnar_error.h"
#include "kivo-internal/columnar/column_cursor.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace kivo::columnar {

inline constexpr std::uint64_t kRleMax = 1'000'000'000;

// How one value of a run-length column is read.
template <typename T>
struct RleValueReader;

template <>
struct RleValueReader<std::uint64_t> {
    static std::expected<std::uint64_t, DeserializeError> read(Cursor& c) { return c.read_varint_u64(); }
};

template <>
struct RleValueReader<Int128> {
    static std::expected<Int128, DeserializeError> read(Cursor& c) { return c.read_zigzag_i128(); }
};

// The failure of the compact binary reader, as a column error.
[[nodiscard]] ColumnarError serialize_error(DeserializeError error);
[[nodiscard]] ColumnarError rle_decode_error(std::string text);

// A parsed run header: a run length of at least 1 and whether it is literal.
struct RleHeader {
    std::uint64_t count = 0;
    bool literal = false;
};

// Reads one run header at the cursor; none when the bytes end exactly here.
[[nodiscard]] std::expected<std::optional<RleHeader>, ColumnarError> read_rle_header(Cursor& cursor);

// The lazy reader of one run-length column. After an error the decoder is
// not used again.
template <typename T>
class RleDecoder {
public:
    explicit RleDecoder(std::span<const std::uint8_t> bytes) : cursor_(bytes) {}

    // The next value; none at the end of the column.
    [[nodiscard]] std::expected<std::optional<T>, ColumnarError> try_next() {
        if (count_ == 0) {
            auto header = read_rle_header(cursor_);
            if (!header) {
                return std::unexpected(std::move(header.error()));
            }
            if (!*header) {
                return std::optional<T>{};
            }
            count_ = (*header)->count;
            literal_ = (*header)->literal;
            if (!literal_) {
                auto value = RleValueReader<T>::read(cursor_);
                if (!value) {
                    count_ = 0;
                    return std::unexpected(serialize_error(value.error()));
                }
                last_ = *value;
            }
        }
        --count_;
        if (literal_) {
            auto value = RleValueReader<T>::read(cursor_);
            if (!value) {
                return std::unexpected(serialize_error(value.error()));
            }
            return std::optional<T>(*value);
        }
        return std::optional<T>(*last_);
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

    [[nodiscard]] const Cursor& cursor() const { return cursor_; }

private:
    std::optional<T> last_;
    Cursor cursor_;
    std::uint64_t count_ = 0;
    bool literal_ = false;
};

} // namespace kivo::columnar
