#pragma once

// Run-length, delta run-length and bool run-length column bytes.
//
// Run-length (RleColumn), a sequence of groups and nothing else:
//   run      signed varint +n (n >= 2 from the encoder), then one value
//            repeated n times
//   literal  signed varint -n (n >= 1), then n values, each once
// A header of 0 is invalid; a count above kRleMax (1,000,000,000) is refused
// so a corrupt header cannot make a reader produce billions of values.
// Values are in the compact binary form of their type: u8 one raw byte, u32
// and u64 varints, the 128-bit deltas signed varints of at most 19 bytes.
//
// Delta run-length (DeltaRleColumn): the run-length bytes of the differences
// d1 = v1 - 0, dk = vk - v(k-1) as 128-bit signed values. The running sum
// saturates at the 128-bit limits and must fit the column's type.
//
// Bool run-length (BoolRleColumn): varint counts c1, c2, ... of alternating
// false, true, false, ... values; c1 is 0 when the column starts with true.
//
// Readers are strict about truncation: a header or value cut short inside a
// length-delimited column is an error, never a silent end, so a truncated
// column cannot read as a shorter valid one. Valid encoder output never ends
// inside a group, so this rejects nothing the writers produce.

#include "kivo-columnar/serde.h"

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kivo::columnar {

inline constexpr std::uint64_t kRleMax = 1'000'000'000;

// How one value of a run-length column is written and read.
template <typename T>
struct RleValue;

template <>
struct RleValue<std::uint8_t> {
    static void write(ColumnarEncoder& e, std::uint8_t v) { e.write_u8(v); }
    static std::expected<std::uint8_t, DeserializeError> read(Cursor& c) { return c.pop(); }
};
template <>
struct RleValue<std::uint32_t> {
    static void write(ColumnarEncoder& e, std::uint32_t v) { e.write_u32(v); }
    static std::expected<std::uint32_t, DeserializeError> read(Cursor& c) { return c.read_varint_u32(); }
};
template <>
struct RleValue<std::uint64_t> {
    static void write(ColumnarEncoder& e, std::uint64_t v) { e.write_u64(v); }
    static std::expected<std::uint64_t, DeserializeError> read(Cursor& c) { return c.read_varint_u64(); }
};
template <>
struct RleValue<Int128> {
    static void write(ColumnarEncoder& e, Int128 v) { e.write_i128(v); }
    static std::expected<Int128, DeserializeError> read(Cursor& c) { return c.read_zigzag_i128(); }
};

// A parsed run header: a count of at least 1 and whether it is a literal.
struct RleHeader {
    std::uint64_t count = 0;
    bool literal = false;
};

// Reads one run header; none when the bytes end exactly here.
[[nodiscard]] std::expected<std::optional<RleHeader>, ColumnarError> read_rle_header(Cursor& cursor);

[[nodiscard]] ColumnarError fewer_than_n_error(std::size_t n);

// ---- Run-length ----------------------------------------------------------

template <typename T>
class RleEncoder {
public:
    void append(T v) {
        switch (state_) {
        case State::Empty:
            state_ = State::LoneVal;
            last_ = v;
            break;
        case State::LoneVal:
            if (last_ == v) {
                state_ = State::Run;
                run_len_ = 2;
            } else {
                state_ = State::LiteralRun;
                literal_.assign(1, last_);
                last_ = v;
            }
            break;
        case State::Run:
            if (last_ == v) {
                ++run_len_;
            } else {
                write_run(last_, run_len_);
                state_ = State::LoneVal;
                last_ = v;
            }
            break;
        case State::LiteralRun:
            if (last_ == v) {
                write_literal();
                state_ = State::Run;
                run_len_ = 2;
            } else {
                literal_.push_back(last_);
                last_ = v;
            }
            break;
        }
    }

    // Writes the pending group and hands over the encoder with the bytes.
    [[nodiscard]] ColumnarEncoder take_encoder() && {
        switch (state_) {
        case State::Empty:
            break;
        case State::LoneVal:
            literal_.assign(1, last_);
            write_literal();
            break;
        case State::Run:
            write_run(last_, run_len_);
            break;
        case State::LiteralRun:
            literal_.push_back(last_);
            write_literal();
            break;
        }
        state_ = State::Empty;
        return std::move(out_);
    }
    [[nodiscard]] std::vector<std::uint8_t> finish() && {
        return std::move(*this).take_encoder().into_bytes();
    }

private:
    enum class State { Empty, LoneVal, Run, LiteralRun };

    void write_run(T v, std::uint64_t n) {
        out_.write_i64(std::int64_t(n));
        RleValue<T>::write(out_, v);
    }
    void write_literal() {
        out_.write_i64(-std::int64_t(literal_.size()));
        for (const T& v : literal_) {
            RleValue<T>::write(out_, v);
        }
        literal_.clear();
    }

    State state_ = State::Empty;
    T last_{};
    std::uint64_t run_len_ = 0;
    std::vector<T> literal_;
    ColumnarEncoder out_;
};

// The lazy reader of one run-length column. After an error it is not used
// again.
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
            if (auto r = start_group(**header); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
        return next_in_group();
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

    // Exactly n values and the unread rest of the input, for a column that
    // more data follows without a length. A header that cannot be read
    // (also the end of the input) means fewer than n values.
    [[nodiscard]] std::expected<std::pair<std::vector<T>, std::span<const std::uint8_t>>, ColumnarError>
    take_n_finalize(std::size_t n) && {
        std::vector<T> out;
        out.reserve(std::min<std::size_t>(n, 1 << 16));
        for (std::size_t i = 0; i < n; ++i) {
            if (count_ == 0) {
                auto header = read_rle_header(cursor_);
                if (!header || !*header) {
                    if (!header && header.error().kind == ColumnarError::Kind::RleDecodeError) {
                        return std::unexpected(std::move(header.error()));
                    }
                    return std::unexpected(fewer_than_n_error(n));
                }
                if (auto r = start_group(**header); !r) {
                    return std::unexpected(std::move(r.error()));
                }
            }
            auto v = next_in_group();
            if (!v) {
                return std::unexpected(std::move(v.error()));
            }
            out.push_back(**v);
        }
        return std::pair{std::move(out), cursor_.finalize()};
    }

    [[nodiscard]] const Cursor& cursor() const { return cursor_; }

    // Reads and checks the rest of the column without keeping a value: `on`
    // is called with each run's value and length and with each literal
    // value and 1. Time is bounded by the bytes, whatever counts they claim.
    template <typename F>
    [[nodiscard]] std::expected<void, ColumnarError> scan_rest(F&& on) {
        while (true) {
            if (count_ == 0) {
                auto header = read_rle_header(cursor_);
                if (!header) {
                    return std::unexpected(std::move(header.error()));
                }
                if (!*header) {
                    return {};
                }
                if (auto r = start_group(**header); !r) {
                    return r;
                }
            }
            if (literal_) {
                auto v = next_in_group();
                if (!v) {
                    return std::unexpected(std::move(v.error()));
                }
                if (auto r = on(**v, std::uint64_t(1)); !r) {
                    return r;
                }
            } else {
                const std::uint64_t n = std::exchange(count_, 0);
                if (auto r = on(last_, n); !r) {
                    return r;
                }
            }
        }
    }

    // The number of values left; checks them as decode() would.
    [[nodiscard]] std::expected<std::uint64_t, ColumnarError> count() && {
        std::uint64_t total = 0;
        auto r = scan_rest([&](const T&, std::uint64_t n) -> std::expected<void, ColumnarError> {
            total += n;
            return {};
        });
        if (!r) {
            return std::unexpected(std::move(r.error()));
        }
        return total;
    }

private:
    std::expected<void, ColumnarError> start_group(RleHeader header) {
        count_ = header.count;
        literal_ = header.literal;
        if (!literal_) {
            auto value = RleValue<T>::read(cursor_);
            if (!value) {
                count_ = 0;
                return std::unexpected(serialize_error(value.error()));
            }
            last_ = *value;
        }
        return {};
    }
    std::expected<std::optional<T>, ColumnarError> next_in_group() {
        --count_;
        if (literal_) {
            auto value = RleValue<T>::read(cursor_);
            if (!value) {
                count_ = 0;
                return std::unexpected(serialize_error(value.error()));
            }
            return std::optional<T>(*value);
        }
        return std::optional<T>(last_);
    }

    T last_{};
    Cursor cursor_;
    std::uint64_t count_ = 0;
    bool literal_ = false;
};

// ---- Delta run-length -----------------------------------------------------

class DeltaRleEncoder {
public:
    template <typename I>
    requires std::is_integral_v<I>
    void append(I value) {
        const Int128 v = Int128(value);
        rle_.append(saturating_sub(v, last_));
        last_ = v;
    }
    [[nodiscard]] ColumnarEncoder take_encoder() && { return std::move(rle_).take_encoder(); }
    [[nodiscard]] std::vector<std::uint8_t> finish() && { return std::move(rle_).finish(); }

private:
    RleEncoder<Int128> rle_;
    Int128 last_ = 0;
};

template <typename T>
requires std::is_integral_v<T> &&(sizeof(T) <= 8) class DeltaRleDecoder {
public:
    explicit DeltaRleDecoder(std::span<const std::uint8_t> bytes) : deltas_(bytes) {}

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

    // The number of values left, checked as decode() would check them,
    // without keeping any: a run of equal steps is checked at its last
    // value (the values of a run move one way).
    [[nodiscard]] std::expected<std::uint64_t, ColumnarError> count() && {
        std::uint64_t total = 0;
        Int128 absolute = absolute_;
        auto r = deltas_.scan_rest([&](Int128 d, std::uint64_t n) -> std::expected<void, ColumnarError> {
            total += n;
            constexpr Int128 lo = Int128(std::numeric_limits<T>::min());
            constexpr Int128 hi = Int128(std::numeric_limits<T>::max());
            // |d| above 2^66 leaves any 64-bit range at the first step;
            // below it, n (at most kRleMax) steps stay far from overflow.
            constexpr Int128 big = Int128(1) << 66;
            Int128 first_out = 0;
            bool out = false;
            if (d > big || d < -big) {
                first_out = saturating_add(absolute, d);
                out = true;
            } else {
                const Int128 end = absolute + d * Int128(n);
                if (end < lo || end > hi) {
                    const Int128 k = d > 0 ? (hi - absolute) / d + 1 : (absolute - lo) / (-d) + 1;
                    first_out = absolute + k * d;
                    out = true;
                } else {
                    absolute = end;
                }
            }
            if (out) {
                return std::unexpected(
                    rle_decode_error(int128_to_string(first_out) + " cannot be safely converted from i128"));
            }
            return {};
        });
        if (!r) {
            return std::unexpected(std::move(r.error()));
        }
        return total;
    }

private:
    RleDecoder<Int128> deltas_;
    Int128 absolute_ = 0;
};

// ---- Bool run-length ------------------------------------------------------

class BoolRleEncoder {
public:
    void append(bool v) {
        if (v == last_) {
            ++count_;
        } else {
            out_.write_u64(count_);
            last_ = v;
            count_ = 1;
        }
    }
    [[nodiscard]] std::vector<std::uint8_t> finish() && {
        if (count_ != 0) {
            out_.write_u64(count_);
        }
        return std::move(out_).into_bytes();
    }

private:
    ColumnarEncoder out_;
    bool last_ = false;
    std::uint64_t count_ = 0;
};

// Any failure to read a count ends the sequence (the whole-column and take-n
// readers).
class BoolRleDecoder {
public:
    explicit BoolRleDecoder(std::span<const std::uint8_t> bytes) : cursor_(bytes) {}

    [[nodiscard]] std::expected<std::optional<bool>, ColumnarError> try_next();
    [[nodiscard]] std::expected<std::vector<bool>, ColumnarError> decode();
    // Exactly n values and the rest after the last count read; values left
    // in the current count are dropped.
    [[nodiscard]] std::expected<std::pair<std::vector<bool>, std::span<const std::uint8_t>>, ColumnarError>
    take_n_finalize(std::size_t n) &&;
    [[nodiscard]] std::span<const std::uint8_t> finalize() const { return cursor_.finalize(); }
    // The number of values left, checked as decode() would, without
    // keeping them.
    [[nodiscard]] std::expected<std::uint64_t, ColumnarError> count() &&;

private:
    Cursor cursor_;
    std::uint64_t count_ = 0;
    bool last_ = true; // flipped before the first count, which is false
};

// The lazy form used by row iterators: the end of input, also inside a
// varint, ends the sequence; a malformed varint is an error.
class BoolRleIter {
public:
    explicit BoolRleIter(std::span<const std::uint8_t> bytes) : cursor_(bytes) {}

    [[nodiscard]] std::expected<std::optional<bool>, ColumnarError> next();
    [[nodiscard]] std::expected<std::optional<bool>, ColumnarError> try_next() { return next(); }

private:
    Cursor cursor_;
    std::uint64_t count_ = 0;
    bool last_ = true;
};

} // namespace kivo::columnar
