#pragma once
// An immutable, reference-counted byte string. Copying one or taking a
// slice shares the storage; nothing is ever written through it, so any
// number of threads may read the same bytes. Keys and values of the
// key-value stores, blocks and table files are held this way.
//
// Order is bytewise on unsigned bytes; a prefix sorts before the longer
// string.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

[[nodiscard]] inline std::strong_ordering compare_bytes(std::span<const uint8_t> a,
                                                        std::span<const uint8_t> b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) {
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return a.size() <=> b.size();
}

class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(std::vector<uint8_t> bytes) // NOLINT: a vector becomes shared bytes
        : buf_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))), off_(0), len_(buf_->size()) {}

    [[nodiscard]] static SharedBytes copy_from(std::span<const uint8_t> bytes) {
        return SharedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    [[nodiscard]] static SharedBytes from_string(std::string_view text) {
        return SharedBytes(std::vector<uint8_t>(text.begin(), text.end()));
    }

    [[nodiscard]] const uint8_t* data() const { return buf_ ? buf_->data() + off_ : nullptr; }
    [[nodiscard]] size_t size() const { return len_; }
    [[nodiscard]] bool empty() const { return len_ == 0; }
    [[nodiscard]] std::span<const uint8_t> span() const { return {data(), len_}; }
    operator std::span<const uint8_t>() const { return span(); } // NOLINT: bytes read as a range
    [[nodiscard]] uint8_t operator[](size_t i) const { return data()[i]; }
    [[nodiscard]] const uint8_t* begin() const { return data(); }
    [[nodiscard]] const uint8_t* end() const { return data() + len_; }

    // [start, end) of these bytes, sharing the storage. Callers keep
    // start <= end <= size().
    [[nodiscard]] SharedBytes slice(size_t start, size_t end) const {
        SharedBytes out;
        out.buf_ = buf_;
        out.off_ = off_ + start;
        out.len_ = end - start;
        return out;
    }
    [[nodiscard]] std::vector<uint8_t> to_vec() const { return {begin(), end()}; }
    [[nodiscard]] std::string to_string() const { return {reinterpret_cast<const char*>(data()), len_}; }
    // True when both views share one allocation (copy without copying).
    [[nodiscard]] bool shares_storage_with(const SharedBytes& other) const { return buf_ == other.buf_; }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        return a.len_ == b.len_ && (a.len_ == 0 || std::memcmp(a.data(), b.data(), a.len_) == 0);
    }
    friend std::strong_ordering operator<=>(const SharedBytes& a, const SharedBytes& b) {
        return compare_bytes(a.span(), b.span());
    }

private:
    std::shared_ptr<const std::vector<uint8_t>> buf_;
    size_t off_ = 0;
    size_t len_ = 0;
};

// Ordering for maps keyed by bytes that also accepts plain byte ranges.
struct BytesLess {
    using is_transparent = void;
    bool operator()(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
        return compare_bytes(a, b) < 0;
    }
    bool operator()(const SharedBytes& a, const SharedBytes& b) const { return compare_bytes(a, b) < 0; }
    bool operator()(const SharedBytes& a, std::span<const uint8_t> b) const {
        return compare_bytes(a, b) < 0;
    }
    bool operator()(std::span<const uint8_t> a, const SharedBytes& b) const {
        return compare_bytes(a, b) < 0;
    }
};

[[nodiscard]] inline std::span<const uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Printable bytes as text, others as \xNN.
inline std::ostream& operator<<(std::ostream& os, const SharedBytes& b) {
    os << "b\"";
    static const char* hex = "0123456789abcdef";
    for (uint8_t c : b) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            os << static_cast<char>(c);
        } else {
            os << "\\x" << hex[c >> 4] << hex[c & 15];
        }
    }
    return os << '"';
}

} // namespace kivo
