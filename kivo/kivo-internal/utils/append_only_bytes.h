#pragma once

// A shared byte buffer that only grows, and cheap slices of it.
//
// Text inserted into a document is appended once and then referred to by
// (buffer, start, end) slices. Bytes before the buffer's end never change,
// so a slice stays valid however much is appended later; slices hold
// offsets, not pointers. A slice shares the buffer by reference count and
// copying one copies no text. Two slices belong to the same buffer only
// when they share one allocation.
//
// Not thread-safe: a buffer and its slices belong to one document state and
// are used by one thread at a time.

#include "kivo-common/internal_error.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kivo {

class BytesSlice;

class AppendOnlyBytes {
public:
    AppendOnlyBytes() : bytes_(std::make_shared<std::string>()) {}

    [[nodiscard]] std::size_t size() const { return bytes_->size(); }
    void push_str(std::string_view text) { bytes_->append(text); }
    // The slice [start, end) of what has been appended so far.
    [[nodiscard]] BytesSlice slice(std::uint32_t start, std::uint32_t end) const;

private:
    std::shared_ptr<std::string> bytes_;
};

class BytesSlice {
public:
    BytesSlice(std::shared_ptr<const std::string> buffer, std::uint32_t start, std::uint32_t end)
        : buffer_(std::move(buffer)), start_(start), end_(end) {
        check_range(start_, end_);
    }

    [[nodiscard]] std::uint32_t start() const { return start_; }
    [[nodiscard]] std::uint32_t end() const { return end_; }
    [[nodiscard]] std::size_t size() const { return end_ - start_; }
    [[nodiscard]] std::string_view as_str() const {
        return std::string_view(*buffer_).substr(start_, end_ - start_);
    }
    [[nodiscard]] bool same_buffer(const BytesSlice& other) const { return buffer_ == other.buffer_; }
    [[nodiscard]] const std::shared_ptr<const std::string>& buffer() const { return buffer_; }

    void set_start(std::uint32_t start) {
        check_range(start, end_);
        start_ = start;
    }
    void set_end(std::uint32_t end) {
        check_range(start_, end);
        end_ = end;
    }

    // Run-length rules: a slice continues another of the same buffer that
    // ends where it starts.
    [[nodiscard]] std::size_t content_len() const { return size(); }
    [[nodiscard]] bool is_mergable(const BytesSlice& next) const {
        return same_buffer(next) && end_ == next.start_;
    }
    void merge(const BytesSlice& next) {
        if (!is_mergable(next)) {
            internal_error("merging byte slices that do not touch");
        }
        end_ = next.end_;
    }
    // [from, to) of this slice, in bytes.
    [[nodiscard]] BytesSlice slice(std::size_t from, std::size_t to) const {
        return BytesSlice(buffer_, start_ + std::uint32_t(from), start_ + std::uint32_t(to));
    }

    friend bool operator==(const BytesSlice& a, const BytesSlice& b) { return a.as_str() == b.as_str(); }

private:
    void check_range(std::uint32_t start, std::uint32_t end) const {
        if (start > end || end > buffer_->size()) {
            internal_error("slice [" + std::to_string(start) + ", " + std::to_string(end) +
                           ") outside a buffer of " + std::to_string(buffer_->size()) + " bytes");
        }
    }

    std::shared_ptr<const std::string> buffer_;
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
};

inline BytesSlice AppendOnlyBytes::slice(std::uint32_t start, std::uint32_t end) const {
    return BytesSlice(bytes_, start, end);
}

} // namespace kivo
