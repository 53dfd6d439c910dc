#include "kivo-common/leb128.h"

#include <bit>
#include <cstring>

namespace kivo {

const char* deserialize_error_message(DeserializeError error) {
    switch (error) {
    case DeserializeError::UnexpectedEnd:
        return "Hit the end of buffer, expected more data";
    case DeserializeError::BadVarint:
        return "Found a varint that didn't terminate within 64 bits";
    case DeserializeError::BadBool:
        return "Found a bool that wasn't 0 or 1";
    case DeserializeError::BadUtf8:
        return "Tried to parse invalid utf-8";
    case DeserializeError::Malformed:
        return "Serde Deserialization Error";
    }
    return "Serde Deserialization Error";
}

std::expected<uint32_t, DeserializeError> ByteReader::read_varint32() {
    size_t p = pos_;
    uint32_t out = 0;
    for (int i = 0; i < 5; ++i) {
        if (p >= bytes_.size()) {
            return std::unexpected(DeserializeError::UnexpectedEnd);
        }
        uint8_t b = bytes_[p++];
        if (i == 4 && b >= 0x10) {
            return std::unexpected(DeserializeError::BadVarint);
        }
        out |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) {
            pos_ = p;
            return out;
        }
    }
    return std::unexpected(DeserializeError::BadVarint);
}

std::expected<uint64_t, DeserializeError> ByteReader::read_varint64() {
    size_t p = pos_;
    uint64_t out = 0;
    for (int i = 0; i < 10; ++i) {
        if (p >= bytes_.size()) {
            return std::unexpected(DeserializeError::UnexpectedEnd);
        }
        uint8_t b = bytes_[p++];
        if (i == 9 && b > 1) {
            return std::unexpected(DeserializeError::BadVarint);
        }
        out |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) {
            pos_ = p;
            return out;
        }
    }
    return std::unexpected(DeserializeError::BadVarint);
}

std::expected<int32_t, DeserializeError> ByteReader::read_zigzag32() {
    auto v = read_varint32();
    if (!v) {
        return std::unexpected(v.error());
    }
    return zigzag_decode32(*v);
}

std::expected<int64_t, DeserializeError> ByteReader::read_zigzag64() {
    auto v = read_varint64();
    if (!v) {
        return std::unexpected(v.error());
    }
    return zigzag_decode64(*v);
}

std::expected<bool, DeserializeError> ByteReader::read_bool() {
    if (pos_ >= bytes_.size()) {
        return std::unexpected(DeserializeError::UnexpectedEnd);
    }
    uint8_t b = bytes_[pos_];
    if (b > 1) {
        return std::unexpected(DeserializeError::BadBool);
    }
    ++pos_;
    return b == 1;
}

std::expected<double, DeserializeError> ByteReader::read_f64_le() {
    auto raw = take(8);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | (*raw)[i];
    }
    return std::bit_cast<double>(bits);
}

std::expected<std::string, DeserializeError> ByteReader::read_str() {
    size_t start = pos_;
    auto len = read_varint64();
    if (!len) {
        return std::unexpected(len.error());
    }
    auto raw = take(*len);
    if (!raw) {
        pos_ = start;
        return std::unexpected(raw.error());
    }
    if (!is_valid_utf8(*raw)) {
        pos_ = start;
        return std::unexpected(DeserializeError::BadUtf8);
    }
    return std::string(reinterpret_cast<const char*>(raw->data()), raw->size());
}

std::expected<std::vector<uint8_t>, DeserializeError> ByteReader::read_byte_vec() {
    size_t start = pos_;
    auto len = read_varint64();
    if (!len) {
        return std::unexpected(len.error());
    }
    auto raw = take(*len);
    if (!raw) {
        pos_ = start;
        return std::unexpected(raw.error());
    }
    return std::vector<uint8_t>(raw->begin(), raw->end());
}

bool is_valid_utf8(std::span<const uint8_t> s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            uint8_t cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

} // namespace kivo
