#include "kivo-fractional-index/fractional_index.h"

#include <algorithm>
#include <ostream>

namespace kivo {
namespace fractional_index {

namespace {

Bytes with_room(std::span<const std::uint8_t> prefix, std::size_t extra) {
    Bytes out;
    out.reserve(prefix.size() + extra);
    out.assign(prefix.begin(), prefix.end());
    return out;
}

void append(Bytes& out, std::span<const std::uint8_t> tail) {
    out.insert(out.end(), tail.begin(), tail.end());
}

} // namespace

std::optional<Bytes> new_before(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t b = bytes[i];
        if (b > kTerminator) {
            return with_room(bytes.first(i), 1);
        }
        if (b != 0) {
            Bytes out = with_room(bytes.first(i + 1), 1);
            out.back() = std::uint8_t(b - 1);
            return out;
        }
    }
    // Empty or all 0x00: every terminated key orders after it.
    return std::nullopt;
}

Bytes new_after(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t b = bytes[i];
        if (b < kTerminator) {
            return with_room(bytes.first(i), 1);
        }
        if (b != 0xFF) {
            Bytes out = with_room(bytes.first(i + 1), 1);
            out.back() = std::uint8_t(b + 1);
            return out;
        }
    }
    // Empty or all 0xFF: the key itself is a body, since a key orders before
    // every longer key it is a prefix of.
    return with_room(bytes, 1);
}

namespace {

// The byte scan. Expects lower < upper, both non-empty. The last byte of the
// shorter key is not scanned: keys of one length that agree before their last
// byte, and keys whose remainder fails the terminator test, have no key here
// even where a longer one would fit. Two different keys made here without
// jitter never meet these cases; keys with jitter bytes or from outside can,
// and the callers handle the absent key.
std::optional<Bytes> between_by_scan(std::span<const std::uint8_t> lower, std::span<const std::uint8_t> upper,
                                     std::size_t reserve) {
    const std::size_t m = std::min(lower.size(), upper.size());
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const unsigned l = lower[i];
        const unsigned u = upper[i];
        if (l + 1 < u) {
            Bytes out = with_room(lower.first(i), 1 + reserve);
            out.push_back(std::uint8_t(l + (u - l) / 2));
            return out;
        }
        if (l + 1 == u) {
            Bytes tail = new_after(lower.subspan(i + 1));
            Bytes out = with_room(lower.first(i + 1), tail.size() + reserve);
            append(out, tail);
            return out;
        }
        if (l > u) {
            return std::nullopt;
        }
    }
    if (lower.size() == upper.size()) {
        return std::nullopt;
    }
    if (lower.size() > upper.size()) {
        if (lower[m - 1] >= kTerminator) {
            return std::nullopt;
        }
        Bytes tail = new_after(lower.subspan(m));
        Bytes out = with_room(lower.first(m), tail.size() + reserve);
        append(out, tail);
        return out;
    }
    if (upper[m - 1] < kTerminator) {
        return std::nullopt;
    }
    auto tail = new_before(upper.subspan(m));
    if (tail) {
        Bytes out = with_room(upper.first(m), tail->size() + reserve);
        append(out, *tail);
        return out;
    }
    // The rest of upper is all 0x00, so nothing terminated fits below it after
    // upper's first m bytes; lower itself still does when its last byte is
    // the smaller one.
    if (lower[m - 1] < upper[m - 1]) {
        return with_room(lower, reserve);
    }
    return std::nullopt;
}

} // namespace

std::optional<Bytes> new_between(std::span<const std::uint8_t> lower, std::span<const std::uint8_t> upper,
                                 std::size_t reserve) {
    if (upper.empty()) {
        return std::nullopt;
    }
    if (lower.empty()) {
        // Every non-empty key orders after the empty one.
        auto before = new_before(upper);
        if (before) {
            before->reserve(before->size() + reserve);
        }
        return before;
    }
    // Keys from outside need not be ordered; the scan assumes they are.
    if (!std::lexicographical_compare(lower.begin(), lower.end(), upper.begin(), upper.end())) {
        return std::nullopt;
    }
    return between_by_scan(lower, upper, reserve);
}

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

} // namespace fractional_index

namespace {

const std::shared_ptr<const Bytes>& shared_default_bytes() {
    // Function-local statics are initialised once even when threads race to
    // the first call; the allocation lives until the process ends.
    static const std::shared_ptr<const Bytes> bytes =
        std::make_shared<const Bytes>(Bytes{fractional_index::kTerminator});
    return bytes;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

FractionalIndex::FractionalIndex() : bytes_(shared_default_bytes()) {}

FractionalIndex FractionalIndex::default_key() {
    return FractionalIndex();
}

FractionalIndex FractionalIndex::from_bytes(Bytes bytes) {
    return FractionalIndex(std::make_shared<const Bytes>(std::move(bytes)));
}

std::expected<FractionalIndex, FractionalIndexError> FractionalIndex::from_hex_string(std::string_view text) {
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t k = 0; k + 1 < text.size(); k += 2) {
        const char first = text[k];
        const int second = hex_digit(text[k + 1]);
        int value = -1;
        if (second >= 0) {
            if (first == '+') {
                value = second;
            } else if (int high = hex_digit(first); high >= 0) {
                value = high * 16 + second;
            }
        }
        if (value < 0) {
            return std::unexpected(
                FractionalIndexError{FractionalIndexError::Kind::InvalidHex,
                                     "Invalid fractional index: \"" + std::string(text.substr(k, 2)) +
                                         "\" at offset " + std::to_string(k) + " is not a hexadecimal byte"});
        }
        bytes.push_back(std::uint8_t(value));
    }
    return from_bytes(std::move(bytes));
}

FractionalIndex FractionalIndex::from_body(Bytes body) {
    body.push_back(fractional_index::kTerminator);
    return from_bytes(std::move(body));
}

std::optional<FractionalIndex> FractionalIndex::new_key(const FractionalIndex* lower,
                                                        const FractionalIndex* upper) {
    if (lower != nullptr && upper != nullptr) {
        return new_between(*lower, *upper);
    }
    if (lower != nullptr) {
        return new_after(*lower);
    }
    if (upper != nullptr) {
        return new_before(*upper);
    }
    return default_key();
}

std::optional<FractionalIndex> FractionalIndex::new_before(const FractionalIndex& upper) {
    auto body = fractional_index::new_before(upper.as_bytes());
    if (!body) {
        return std::nullopt;
    }
    return from_body(std::move(*body));
}

FractionalIndex FractionalIndex::new_after(const FractionalIndex& lower) {
    return from_body(fractional_index::new_after(lower.as_bytes()));
}

std::optional<FractionalIndex> FractionalIndex::new_between(const FractionalIndex& lower,
                                                            const FractionalIndex& upper) {
    auto body = fractional_index::new_between(lower.as_bytes(), upper.as_bytes(), 1);
    if (!body) {
        return std::nullopt;
    }
    return from_body(std::move(*body));
}

std::optional<std::vector<FractionalIndex>> FractionalIndex::generate_n_evenly(const FractionalIndex* lower,
                                                                               const FractionalIndex* upper,
                                                                               std::size_t n) {
    return generate(lower, upper, n,
                    [](const FractionalIndex* lo, const FractionalIndex* hi) { return new_key(lo, hi); });
}

std::string FractionalIndex::to_string() const {
    return fractional_index::bytes_to_hex(*bytes_);
}

std::ostream& operator<<(std::ostream& os, const FractionalIndex& key) {
    return os << key.to_string();
}

} // namespace kivo
