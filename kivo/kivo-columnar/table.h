#pragma once

// Row tables: a vector of rows written column by column.
//
//   table   := LEB128 column count, then per column (field order) a byte
//              string: LEB128 length, then the bytes its kind produced
//
// A row type declares its columns once:
//
//   using EncodedOpTable = RowTable<EncodedOp,
//       Field<&EncodedOp::container_index, DeltaRleColumn<std::uint32_t>>, ...>;
//
// Eager reading zips the decoded columns into as many rows as the shortest
// column has values; a table that declares fewer columns than the row type
// fails, extra columns are left unread. Lazy reading (RowTable::Iter) wraps
// each column in its kind's lazy decoder: a step reads one value from every
// column in order; an error is the step's result, and a column with no value
// left ends the rows (the later columns are still read once, so their errors
// surface).

#include "kivo-columnar/column.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <iostream>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace kivo::columnar {

namespace detail {
template <typename>
struct MemberTraits;
template <typename C, typename M>
struct MemberTraits<M C::*> {
    using Class = C;
    using Type = M;
};
} // namespace detail

template <auto Member, typename Kind>
struct Field {
    using Row = typename detail::MemberTraits<decltype(Member)>::Class;
    using Value = typename detail::MemberTraits<decltype(Member)>::Type;
    using ColumnKind = Kind;
    static_assert(std::is_same_v<Value, typename Kind::value_type>,
                  "column kind must carry the field's type");
    static constexpr auto member = Member;
};

template <typename Row, typename... Fields>
class RowTable {
public:
    static constexpr std::size_t kColumns = sizeof...(Fields);

    // Writes the table; a column that does not encode fails the write with a
    // custom failure of the compact binary form.
    [[nodiscard]] static std::expected<void, ColumnarError> encode(ColumnarEncoder& enc,
                                                                   std::span<const Row> rows) {
        enc.write_usize(kColumns);
        bool ok = true;
        (encode_column<Fields>(enc, rows, ok), ...);
        if (!ok) {
            return std::unexpected(serialize_error(kColumnEncodeFailedMessage));
        }
        return {};
    }

    [[nodiscard]] static std::expected<std::vector<Row>, ColumnarError> decode(ColumnarDecoder& dec) {
        auto spans = read_column_spans(dec);
        if (!spans) {
            return std::unexpected(std::move(spans.error()));
        }
        // Every column is read and checked first without keeping values,
        // and only as many rows as the shortest holds are kept: a run
        // header can claim a billion values in a few bytes, and a column
        // beside it that holds few must not make us build them.
        std::array<std::uint64_t, kColumns> counts{};
        std::optional<ColumnarError> error;
        count_columns(*spans, counts, error, std::index_sequence_for<Fields...>{});
        if (error) {
            return std::unexpected(std::move(*error));
        }
        std::uint64_t rows = 0;
        if constexpr (kColumns > 0) {
            rows = *std::min_element(counts.begin(), counts.end());
        }
        std::tuple<std::vector<typename Fields::Value>...> columns;
        decode_columns(*spans, rows, columns, error, std::index_sequence_for<Fields...>{});
        if (error) {
            return std::unexpected(std::move(*error));
        }
        std::vector<Row> out(rows);
        fill_rows(out, columns, std::index_sequence_for<Fields...>{});
        return out;
    }

    class Iter {
    public:
        explicit Iter(const std::array<std::span<const std::uint8_t>, kColumns>& columns)
            : decoders_(make(columns, std::index_sequence_for<Fields...>{})) {}
        // Borrows each column's bytes; they must outlive the iterator.
        template <typename... Spans>
        requires(sizeof...(Spans) == kColumns) explicit Iter(const Spans&... columns)
            : Iter(std::array<std::span<const std::uint8_t>, kColumns>{
                  std::span<const std::uint8_t>(columns)...}) {}

        [[nodiscard]] std::expected<std::optional<Row>, ColumnarError> next() {
            Row row{};
            bool ended = false;
            std::optional<ColumnarError> error;
            step(row, ended, error, std::index_sequence_for<Fields...>{});
            if (error) {
                return std::unexpected(std::move(*error));
            }
            if (ended) {
                return std::optional<Row>{};
            }
            return std::optional<Row>(std::move(row));
        }

    private:
        using Decoders = std::tuple<typename Fields::ColumnKind::Lazy...>;
        template <std::size_t... I>
        static Decoders make(const std::array<std::span<const std::uint8_t>, kColumns>& c,
                             std::index_sequence<I...>) {
            return Decoders(typename Fields::ColumnKind::Lazy(c[I])...);
        }
        template <std::size_t... I>
        void step(Row& row, bool& ended, std::optional<ColumnarError>& error, std::index_sequence<I...>) {
            (step_one<I, Fields>(row, ended, error), ...);
        }
        template <std::size_t I, typename F>
        void step_one(Row& row, bool& ended, std::optional<ColumnarError>& error) {
            if (error) {
                return;
            }
            auto v = std::get<I>(decoders_).try_next();
            if (!v) {
                error = std::move(v.error());
                return;
            }
            if (!*v) {
                ended = true;
                return;
            }
            row.*(F::member) = std::move(**v);
        }
        Decoders decoders_;
    };

    // Reads the column count and column byte strings, for a lazy reader.
    [[nodiscard]] static std::expected<Iter, ColumnarError> decode_iter(ColumnarDecoder& dec) {
        auto spans = read_column_spans(dec);
        if (!spans) {
            return std::unexpected(std::move(spans.error()));
        }
        return Iter(*spans);
    }

    [[nodiscard]] static std::expected<std::array<std::span<const std::uint8_t>, kColumns>, ColumnarError>
    read_column_spans(ColumnarDecoder& dec) {
        auto count = dec.read_usize();
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        std::array<std::span<const std::uint8_t>, kColumns> spans{};
        for (std::size_t i = 0; i < kColumns; ++i) {
            if (i >= *count) {
                return std::unexpected(serialize_error(kWrongElementCountMessage));
            }
            auto bytes = dec.read_bytes();
            if (!bytes) {
                return std::unexpected(std::move(bytes.error()));
            }
            spans[i] = *bytes;
        }
        return spans;
    }

private:
    template <typename F>
    static void encode_column(ColumnarEncoder& enc, std::span<const Row> rows, bool& ok) {
        if (!ok) {
            return;
        }
        std::vector<typename F::Value> column;
        column.reserve(rows.size());
        for (const Row& row : rows) {
            column.push_back(row.*(F::member));
        }
        auto bytes = F::ColumnKind::encode(column);
        if (!bytes) {
            ok = false;
            return;
        }
        enc.write_bytes(*bytes);
    }

    template <std::size_t... I>
    static void count_columns(const std::array<std::span<const std::uint8_t>, kColumns>& spans,
                              std::array<std::uint64_t, kColumns>& counts,
                              std::optional<ColumnarError>& error, std::index_sequence<I...>) {
        (count_one<I, Fields>(spans[I], counts[I], error), ...);
    }
    template <std::size_t I, typename F>
    static void count_one(std::span<const std::uint8_t> bytes, std::uint64_t& out,
                          std::optional<ColumnarError>& error) {
        if (error) {
            return;
        }
        auto n = F::ColumnKind::count(bytes);
        if (!n) {
            std::cerr << "Column Deserialize Error: " << n.error().debug_string() << "\n";
            error = serialize_error(kColumnDecodeFailedMessage);
            return;
        }
        out = *n;
    }

    template <typename Columns, std::size_t... I>
    static void decode_columns(const std::array<std::span<const std::uint8_t>, kColumns>& spans,
                               std::uint64_t rows, Columns& columns, std::optional<ColumnarError>& error,
                               std::index_sequence<I...>) {
        (decode_one<I, Fields>(spans[I], rows, std::get<I>(columns), error), ...);
    }
    template <std::size_t I, typename F>
    static void decode_one(std::span<const std::uint8_t> bytes, std::uint64_t rows,
                           std::vector<typename F::Value>& out, std::optional<ColumnarError>& error) {
        if (error) {
            return;
        }
        auto values = F::ColumnKind::decode_n(bytes, rows);
        if (!values) {
            std::cerr << "Column Deserialize Error: " << values.error().debug_string() << "\n";
            error = serialize_error(kColumnDecodeFailedMessage);
            return;
        }
        out = std::move(*values);
    }

    template <typename Columns, std::size_t... I>
    static void fill_rows(std::vector<Row>& rows, Columns& columns, std::index_sequence<I...>) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ((rows[r].*(Fields::member) = std::move(std::get<I>(columns)[r])), ...);
        }
    }
};

} // namespace kivo::columnar
