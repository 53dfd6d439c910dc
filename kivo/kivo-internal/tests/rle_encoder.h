#pragma once

// A reference writer of run-length and delta run-length column bytes, used
// by the tests to build columns and round-trip them through the decoders.
//
// Encoder states: nothing pending, one value pending, a run of one value
// (at least 2) pending, or a literal list with the newest value kept apart.

#include "kivo-internal/columnar/column_cursor.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kivo::columnar::testing {

inline void write_u128(std::vector<std::uint8_t>& out, UInt128 v) {
    while (v >= 0x80) {
        out.push_back(std::uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(std::uint8_t(v));
}

inline void write_value(std::vector<std::uint8_t>& out, std::uint64_t v) {
    write_varint(out, v);
}
inline void write_value(std::vector<std::uint8_t>& out, Int128 v) {
    write_u128(out, (UInt128(v) << 1) ^ UInt128(v >> 127));
}

template <typename T>
class RleEncoder {
public:
    void append(T v) {
        switch (state_) {
        case State::Empty:
            state_ = State::Lone;
            last_ = v;
            break;
        case State::Lone:
            if (last_ == v) {
                state_ = State::Run;
                run_len_ = 2;
            } else {
                state_ = State::Literal;
                literal_ = {last_};
                last_ = v;
            }
            break;
        case State::Run:
            if (last_ == v) {
                ++run_len_;
            } else {
                write_run(last_, run_len_);
                state_ = State::Lone;
                last_ = v;
            }
            break;
        case State::Literal:
            if (last_ == v) {
                write_literal(literal_);
                state_ = State::Run;
                run_len_ = 2;
            } else {
                literal_.push_back(last_);
                last_ = v;
            }
            break;
        }
    }

    std::vector<std::uint8_t> finish() && {
        switch (state_) {
        case State::Empty:
            break;
        case State::Lone:
            write_literal({last_});
            break;
        case State::Run:
            write_run(last_, run_len_);
            break;
        case State::Literal:
            literal_.push_back(last_);
            write_literal(literal_);
            break;
        }
        return std::move(out_);
    }

private:
    enum class State { Empty, Lone, Run, Literal };

    void write_run(T v, std::uint64_t n) {
        write_zigzag64(out_, std::int64_t(n));
        write_value(out_, v);
    }
    void write_literal(const std::vector<T>& values) {
        write_zigzag64(out_, -std::int64_t(values.size()));
        for (const T& v : values) {
            write_value(out_, v);
        }
    }

    State state_ = State::Empty;
    T last_{};
    std::uint64_t run_len_ = 0;
    std::vector<T> literal_;
    std::vector<std::uint8_t> out_;
};

template <typename T>
std::vector<std::uint8_t> encode_rle(const std::vector<T>& values) {
    RleEncoder<T> enc;
    for (const T& v : values) {
        enc.append(v);
    }
    return std::move(enc).finish();
}

template <typename T>
std::vector<std::uint8_t> encode_delta_rle(const std::vector<T>& values) {
    RleEncoder<Int128> enc;
    Int128 last = 0;
    for (const T& v : values) {
        enc.append(Int128(v) - last);
        last = Int128(v);
    }
    return std::move(enc).finish();
}

} // namespace kivo::columnar::testing
