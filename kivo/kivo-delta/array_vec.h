#pragma once

// A vector of at most N elements kept inline: the value of a list delta's
// replacement, so that an insertion of up to eight list elements is one
// self-contained item without a separate allocation. Longer runs of
// elements are cut into several consecutive vectors.
//
// The vector owns its elements. Merges and slices clone (the source stays in
// its rope); `try_insert` moves. Capacity overruns in merge_right/merge_left
// and out-of-range slices are caller invariants and stop the call.

#include "kivo-common/internal_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace kivo::delta_rope {

template <typename T, std::size_t N = 8>
class ArrayVec {
public:
    static constexpr std::size_t CAPACITY = N;

    ArrayVec() = default;
    ArrayVec(std::initializer_list<T> items) {
        for (const T& t : items) {
            push(t);
        }
    }

    [[nodiscard]] std::size_t len() const { return len_; }
    [[nodiscard]] std::size_t length() const { return len_; }
    [[nodiscard]] bool empty() const { return len_ == 0; }
    [[nodiscard]] bool is_full() const { return len_ == N; }

    [[nodiscard]] const T& operator[](std::size_t i) const {
        if (i >= len_) {
            panic("ArrayVec index " + std::to_string(i) + " out of " + std::to_string(len_));
        }
        return *slots_[i];
    }
    [[nodiscard]] T& operator[](std::size_t i) {
        if (i >= len_) {
            panic("ArrayVec index " + std::to_string(i) + " out of " + std::to_string(len_));
        }
        return *slots_[i];
    }

    void push(T value) {
        if (len_ == N) {
            panic_err("ArrayVec is full");
        }
        slots_[len_++].emplace(std::move(value));
    }

    [[nodiscard]] std::vector<T> to_vec() const {
        std::vector<T> out;
        out.reserve(len_);
        for (std::size_t i = 0; i < len_; ++i) {
            out.push_back(*slots_[i]);
        }
        return out;
    }

    // Delta value interface.
    [[nodiscard]] bool can_merge(const ArrayVec& next) const { return len_ + next.len_ <= N; }

    void merge_right(const ArrayVec& other) {
        if (len_ + other.len_ > N) {
            panic("ArrayVec merge past its capacity");
        }
        for (std::size_t i = 0; i < other.len_; ++i) {
            slots_[len_++].emplace(*other.slots_[i]);
        }
    }

    void merge_left(const ArrayVec& other) {
        if (len_ + other.len_ > N) {
            panic("ArrayVec merge past its capacity");
        }
        ArrayVec front = other; // clones first, so merging a vector with itself is safe
        const std::size_t k = front.len_;
        for (std::size_t i = len_; i-- > 0;) {
            slots_[i + k] = std::move(slots_[i]);
        }
        for (std::size_t i = 0; i < k; ++i) {
            slots_[i] = std::move(front.slots_[i]);
        }
        len_ += k;
    }

    // Keeps [0, at) and returns [at, len).
    [[nodiscard]] ArrayVec split(std::uint64_t at) {
        ArrayVec tail = _slice(at, len_);
        for (std::size_t i = at; i < len_; ++i) {
            slots_[i].reset();
        }
        len_ = at;
        return tail;
    }

    [[nodiscard]] ArrayVec _slice(std::uint64_t start, std::uint64_t end) const {
        if (start > end || end > len_) {
            panic("ArrayVec slice [" + std::to_string(start) + ", " + std::to_string(end) + ") out of " +
                  std::to_string(len_));
        }
        ArrayVec out;
        for (std::uint64_t i = start; i < end; ++i) {
            out.slots_[out.len_++].emplace(*slots_[i]);
        }
        return out;
    }

    // Inserts all of `other` at `at` when there is room; otherwise hands it
    // back unchanged.
    [[nodiscard]] std::expected<void, ArrayVec> try_insert(std::uint64_t at, ArrayVec&& other) {
        if (len_ + other.len_ > N || at > len_) {
            return std::unexpected(std::move(other));
        }
        const std::size_t k = other.len_;
        for (std::size_t i = len_; i-- > at;) {
            slots_[i + k] = std::move(slots_[i]);
        }
        for (std::size_t i = 0; i < k; ++i) {
            slots_[at + i] = std::move(other.slots_[i]);
        }
        len_ += k;
        other.len_ = 0;
        return {};
    }

    friend bool operator==(const ArrayVec& a, const ArrayVec& b) {
        if (a.len_ != b.len_) {
            return false;
        }
        for (std::size_t i = 0; i < a.len_; ++i) {
            if (!(*a.slots_[i] == *b.slots_[i])) {
                return false;
            }
        }
        return true;
    }

private:
    std::array<std::optional<T>, N> slots_{};
    std::size_t len_ = 0;
};

template <typename T, std::size_t N>
std::ostream& operator<<(std::ostream& os, const ArrayVec<T, N>& v) {
    os << "[";
    for (std::size_t i = 0; i < v.len(); ++i) {
        if (i > 0) {
            os << ", ";
        }
        if constexpr (requires { os << v[i]; }) {
            os << v[i];
        } else {
            os << "?";
        }
    }
    return os << "]";
}

} // namespace kivo::delta_rope
