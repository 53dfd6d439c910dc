#pragma once

// A byte buffer that only grows, and cheap slices of it.
//
// Text inserted into a document is appended once and then referred to by
// (buffer, start, end) slices. The bytes live in fixed-capacity shared
// buffers: an append that fits writes behind the written part of the
// current buffer; one that does not moves the writer to a new buffer of
// twice the capacity (32 bytes when twice the old capacity is at most 32,
// doubled again until everything fits) holding a copy of the written bytes.
// The old buffer is left as it is and lives on for as long as a slice holds
// it. Written bytes therefore never change or move, and a slice may be read
// from any thread without a lock; copying a slice only adds a reference.
//
// Two slices belong to the same buffer only when they hold the same
// allocation, so slices handed out before a growth never join slices
// handed out after it, even when their offsets touch.
//
// Threads: an AppendOnlyBytes has one writer at a time (its owner's lock);
// slices and BytesBuffer reads are safe from any thread.

#include "kivo-common/internal_error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kivo {

class BytesSlice;

// One fixed-capacity allocation. Its first len() bytes are written and never
// change; only its AppendOnlyBytes writes behind them.
class BytesBuffer {
public:
    explicit BytesBuffer(std::size_t capacity)
        : data_(capacity == 0 ? nullptr : std::make_unique_for_overwrite<char[]>(capacity)),
          capacity_(capacity) {}
    BytesBuffer(const BytesBuffer&) = delete;
    BytesBuffer& operator=(const BytesBuffer&) = delete;

    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Written bytes. The writer publishes new bytes by raising the length
    // after copying them, so a reader that sees the length sees the bytes.
    [[nodiscard]] std::uint32_t len() const { return len_.load(std::memory_order_acquire); }
    [[nodiscard]] std::string_view written() const { return std::string_view(data_.get(), len()); }
    [[nodiscard]] const char* data() const { return data_.get(); }

private:
    friend class AppendOnlyBytes;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
    std::atomic<std::uint32_t> len_{0};
};

class AppendOnlyBytes {
public:
    // An empty buffer of capacity 0: the first append allocates.
    AppendOnlyBytes() : buffer_(std::make_shared<BytesBuffer>(0)) {}
    [[nodiscard]] static AppendOnlyBytes with_capacity(std::size_t capacity) {
        AppendOnlyBytes out;
        out.buffer_ = std::make_shared<BytesBuffer>(capacity);
        return out;
    }
    // Two writers on one buffer would overwrite each other's bytes.
    AppendOnlyBytes(const AppendOnlyBytes&) = delete;
    AppendOnlyBytes& operator=(const AppendOnlyBytes&) = delete;
    AppendOnlyBytes(AppendOnlyBytes&&) noexcept = default;
    AppendOnlyBytes& operator=(AppendOnlyBytes&&) noexcept = default;

    [[nodiscard]] std::size_t size() const { return buffer_->len(); }
    [[nodiscard]] std::size_t capacity() const { return buffer_->capacity(); }
    [[nodiscard]] std::string_view as_str() const { return buffer_->written(); }
    // The buffer that slices taken now refer to.
    [[nodiscard]] const std::shared_ptr<BytesBuffer>& buffer() const { return buffer_; }

    // Makes room for `additional` more bytes, moving to a new buffer when
    // the current one is too small.
    void reserve(std::size_t additional);
    void push_str(std::string_view text);
    // The slice [start, end) of what has been appended so far.
    [[nodiscard]] BytesSlice slice(std::uint32_t start, std::uint32_t end) const;

private:
    std::shared_ptr<BytesBuffer> buffer_;
};

class BytesSlice {
public:
    BytesSlice(std::shared_ptr<const BytesBuffer> buffer, std::uint32_t start, std::uint32_t end)
        : buffer_(std::move(buffer)), start_(start), end_(end) {
        check_range(start_, end_);
    }
    // A new buffer holding a copy of `bytes`, sliced whole.
    [[nodiscard]] static BytesSlice from_bytes(std::string_view bytes) {
        AppendOnlyBytes out = AppendOnlyBytes::with_capacity(bytes.size());
        out.push_str(bytes);
        return out.slice(0, std::uint32_t(bytes.size()));
    }

    [[nodiscard]] std::uint32_t start() const { return start_; }
    [[nodiscard]] std::uint32_t end() const { return end_; }
    [[nodiscard]] std::size_t size() const { return end_ - start_; }
    [[nodiscard]] std::string_view as_str() const {
        return std::string_view(buffer_->data() + start_, end_ - start_);
    }
    [[nodiscard]] bool same_buffer(const BytesSlice& other) const { return buffer_ == other.buffer_; }
    [[nodiscard]] const std::shared_ptr<const BytesBuffer>& buffer() const { return buffer_; }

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
        const std::uint32_t len = buffer_->len();
        if (start > end || end > len) {
            internal_error("slice [" + std::to_string(start) + ", " + std::to_string(end) +
                           ") outside a buffer of " + std::to_string(len) + " bytes");
        }
    }

    std::shared_ptr<const BytesBuffer> buffer_;
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
};

inline void AppendOnlyBytes::reserve(std::size_t additional) {
    const std::size_t len = buffer_->len();
    if (additional > UINT32_MAX - len) {
        internal_error("appending " + std::to_string(additional) + " bytes to " + std::to_string(len) +
                       " passes the 32-bit offset range");
    }
    const std::size_t need = len + additional;
    if (need <= buffer_->capacity()) {
        return;
    }
    std::size_t capacity = buffer_->capacity() * 2;
    if (capacity <= 32) {
        capacity = 32;
    }
    while (capacity < need) {
        capacity *= 2;
    }
    auto grown = std::make_shared<BytesBuffer>(capacity);
    if (len != 0) {
        std::char_traits<char>::copy(grown->data_.get(), buffer_->data_.get(), len);
    }
    grown->len_.store(std::uint32_t(len), std::memory_order_release);
    buffer_ = std::move(grown);
}

inline void AppendOnlyBytes::push_str(std::string_view text) {
    if (text.empty()) {
        return;
    }
    reserve(text.size());
    const std::uint32_t len = buffer_->len();
    std::char_traits<char>::copy(buffer_->data_.get() + len, text.data(), text.size());
    buffer_->len_.store(len + std::uint32_t(text.size()), std::memory_order_release);
}

inline BytesSlice AppendOnlyBytes::slice(std::uint32_t start, std::uint32_t end) const {
    return BytesSlice(buffer_, start, end);
}

} // namespace kivo
