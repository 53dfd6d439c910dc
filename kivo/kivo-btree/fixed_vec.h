#pragma once
// Fixed-capacity vector stored inline: child arrays (12) and paths (10).
// Going over capacity is a broken invariant and stops the engine call.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "kivo-common/internal_error.h"

namespace kivo::btree {

template <class T, size_t N>
class FixedVec {
public:
    FixedVec() = default;

    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    bool is_full() const { return n_ == N; }
    static constexpr size_t capacity() { return N; }

    T& operator[](size_t i) {
        if (i >= n_)
            out_of_bounds(i);
        return data_[i];
    }
    const T& operator[](size_t i) const {
        if (i >= n_)
            out_of_bounds(i);
        return data_[i];
    }
    T& front() { return (*this)[0]; }
    T& back() { return (*this)[n_ == 0 ? 0 : n_ - 1]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[n_ == 0 ? 0 : n_ - 1]; }

    T* begin() { return data_.data(); }
    T* end() { return data_.data() + n_; }
    const T* begin() const { return data_.data(); }
    const T* end() const { return data_.data() + n_; }
    std::span<T> span() { return {data_.data(), n_}; }
    std::span<const T> span() const { return {data_.data(), n_}; }

    void push_back(T v) {
        if (n_ == N)
            panic_err();
        data_[n_++] = std::move(v);
    }
    T pop_back() {
        if (n_ == 0)
            panic_missing("element to pop from an empty vector");
        T out = std::move(data_[--n_]);
        data_[n_] = T{};
        return out;
    }
    void insert(size_t pos, T v) {
        if (pos > n_)
            panic("insertion index (is " + std::to_string(pos) + ") should be <= len (is " +
                  std::to_string(n_) + ")");
        if (n_ == N)
            panic_err();
        for (size_t i = n_; i > pos; --i)
            data_[i] = std::move(data_[i - 1]);
        data_[pos] = std::move(v);
        ++n_;
    }
    T remove(size_t pos) {
        if (pos >= n_)
            panic("removal index (is " + std::to_string(pos) + ") should be < len (is " + std::to_string(n_) +
                  ")");
        T out = std::move(data_[pos]);
        for (size_t i = pos; i + 1 < n_; ++i)
            data_[i] = std::move(data_[i + 1]);
        data_[--n_] = T{};
        return out;
    }
    // Keeps the first n entries.
    void truncate(size_t n) {
        if (n > n_)
            panic("range end index " + std::to_string(n) + " out of range for slice of length " +
                  std::to_string(n_));
        while (n_ > n)
            data_[--n_] = T{};
    }
    // Removes [start, end).
    void delete_range(size_t start, size_t end) {
        if (start > end || end > n_)
            panic("range end index " + std::to_string(end) + " out of range for slice of length " +
                  std::to_string(n_));
        size_t k = end - start;
        if (k == 0)
            return;
        for (size_t i = start; i + k < n_; ++i)
            data_[i] = std::move(data_[i + k]);
        for (size_t i = n_ - k; i < n_; ++i)
            data_[i] = T{};
        n_ -= k;
    }
    void clear() { truncate(0); }

private:
    [[noreturn]] void out_of_bounds(size_t i) const {
        panic("index out of bounds: the len is " + std::to_string(n_) + " but the index is " +
              std::to_string(i));
    }

    std::array<T, N> data_{};
    size_t n_ = 0;
};

} // namespace kivo::btree
