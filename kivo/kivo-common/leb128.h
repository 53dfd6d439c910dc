#pragma once
// Varint primitives of the compact binary form.
//
//   varint        unsigned LEB128: 7 bits per byte, least significant group
//                 first, bit 7 set on every byte but the last.
//   zigzag        n -> (n << 1) ^ (n >> (width - 1)), then a varint, so small
//                 negative numbers stay short: 0->0, -1->1, 1->2, -2->3.
//
// A 32-bit varint takes at most 5 bytes, the fifth at most 15; a 64-bit
// varint at most 10 bytes, the tenth at most 1. Anything longer is refused
// rather than silently truncated.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kivo {

// Failures of the compact binary reader.
enum class DeserializeError : uint8_t {
    UnexpectedEnd, // the input ended before the value did
    BadVarint,     // a varint longer than its width allows
    BadBool,       // a boolean byte other than 0 or 1
    BadUtf8,       // string bytes that are not UTF-8
    Malformed,     // an unknown variant code or identifier kind
};

[[nodiscard]] const char* deserialize_error_message(DeserializeError error);

// Messages of the plain LEB128 reader, used by callers that turn a failed
// read into text.
inline constexpr const char* kLeb128OverflowMessage =
    "The number being read is larger than can be represented";
inline constexpr const char* kLeb128EndOfInputMessage = "failed to fill whole buffer";

inline void write_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

inline uint64_t zigzag_encode64(int64_t n) {
    return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
}
inline uint32_t zigzag_encode32(int32_t n) {
    return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
}
inline int64_t zigzag_decode64(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}
inline int32_t zigzag_decode32(uint32_t v) {
    return static_cast<int32_t>(v >> 1) ^ -static_cast<int32_t>(v & 1);
}

inline void write_zigzag64(std::vector<uint8_t>& out, int64_t n) {
    write_varint(out, zigzag_encode64(n));
}
inline void write_zigzag32(std::vector<uint8_t>& out, int32_t n) {
    write_varint(out, zigzag_encode32(n));
}

inline void write_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    write_varint(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void write_str(std::vector<uint8_t>& out, std::string_view text) {
    write_varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// A read position over borrowed bytes. Every read is bounds-checked and
// leaves the position unchanged on failure of a single primitive.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}

    [[nodiscard]] size_t position() const { return pos_; }
    [[nodiscard]] size_t remaining() const { return bytes_.size() - pos_; }
    [[nodiscard]] std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }

    [[nodiscard]] std::expected<uint8_t, DeserializeError> read_u8() {
        if (pos_ >= bytes_.size()) {
            return std::unexpected(DeserializeError::UnexpectedEnd);
        }
        return bytes_[pos_++];
    }
    [[nodiscard]] std::expected<std::span<const uint8_t>, DeserializeError> take(size_t n) {
        if (n > remaining()) {
            return std::unexpected(DeserializeError::UnexpectedEnd);
        }
        auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    [[nodiscard]] std::expected<uint32_t, DeserializeError> read_varint32();
    [[nodiscard]] std::expected<uint64_t, DeserializeError> read_varint64();
    [[nodiscard]] std::expected<int32_t, DeserializeError> read_zigzag32();
    [[nodiscard]] std::expected<int64_t, DeserializeError> read_zigzag64();
    [[nodiscard]] std::expected<bool, DeserializeError> read_bool();
    [[nodiscard]] std::expected<double, DeserializeError> read_f64_le();
    // A varint byte length, then that many bytes of valid UTF-8.
    [[nodiscard]] std::expected<std::string, DeserializeError> read_str();
    // A varint byte length, then that many bytes.
    [[nodiscard]] std::expected<std::vector<uint8_t>, DeserializeError> read_byte_vec();

private:
    std::span<const uint8_t> bytes_;
    size_t pos_;
};

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::span<const uint8_t> bytes);
[[nodiscard]] inline bool is_valid_utf8(std::string_view text) {
    return is_valid_utf8(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace kivo
