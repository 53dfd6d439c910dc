#pragma once

// Position keys that order the children of a tree node.
//
// A key is an immutable byte string; keys compare as unsigned byte strings
// (the first differing byte decides, a proper prefix orders first). Every key
// this module makes is a body followed by the terminator byte 0x80, and the
// jittered forms append random bytes after the terminator. Between two
// different terminated keys there is always a third one, so a node moves
// between two siblings without renumbering the others.
//
// Text form: two upper-case hexadecimal digits per byte, no separator; read
// back in either letter case.
//
// Keys share their bytes by an atomic reference count: a copy never copies
// bytes, and keys may be passed between threads freely.

#include "kivo-fractional-index/chacha_rng.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

using Bytes = std::vector<std::uint8_t>;

namespace fractional_index {

inline constexpr std::uint8_t kTerminator = 0x80;

// Body operations: they return a body (a key without its terminator).
//
// A body whose terminated key orders before `bytes`; none when no terminated
// key can (an empty key, or one made only of 0x00 bytes).
[[nodiscard]] std::optional<Bytes> new_before(std::span<const std::uint8_t> bytes);
// A body whose terminated key orders after `bytes`. Always exists: for an
// empty key or one made only of 0xFF bytes the body is the key itself.
[[nodiscard]] Bytes new_after(std::span<const std::uint8_t> bytes);
// A body whose terminated key orders strictly between `lower` and `upper`, by
// the byte scan in the .cpp; none when lower is not below upper, when both
// have one length and agree before their last byte, or when the remainder
// after the scan fails the terminator test (e.g. between 80 80 and 81, or
// between 10 and 10 80), even where some longer key would fit. Between two
// different terminated keys there is always one. `reserve` is a capacity hint
// only.
[[nodiscard]] std::optional<Bytes> new_between(std::span<const std::uint8_t> lower,
                                               std::span<const std::uint8_t> upper, std::size_t reserve);
[[nodiscard]] std::string bytes_to_hex(std::span<const std::uint8_t> bytes);

} // namespace fractional_index

struct FractionalIndexError {
    enum class Kind { InvalidHex };
    Kind kind = Kind::InvalidHex;
    std::string message;

    friend bool operator==(const FractionalIndexError& a, const FractionalIndexError& b) {
        return a.kind == b.kind;
    }
};

// Anything that yields 32-bit words, such as ChaCha12Rng.
template <typename G>
concept WordGenerator = requires(G& g) {
    { g.next_u32() } -> std::convertible_to<std::uint32_t>;
};

class FractionalIndex {
public:
    // The shared default key 0x80.
    FractionalIndex();

    [[nodiscard]] static FractionalIndex default_key();
    // A key holding exactly these bytes; no terminator is added.
    [[nodiscard]] static FractionalIndex from_bytes(Bytes bytes);
    // Reads two hexadecimal digits (either case, or '+' and one digit) per
    // byte; a last odd character is ignored. Anything else is refused.
    [[nodiscard]] static std::expected<FractionalIndex, FractionalIndexError>
    from_hex_string(std::string_view text);
    [[nodiscard]] static FractionalIndex from_body(Bytes body);
    template <WordGenerator G>
    [[nodiscard]] static FractionalIndex from_body_jittered(Bytes body, G& generator, std::uint8_t jitter);

    // Neither bound: the shared default key. One bound: a key after or
    // before it. Both: a key strictly between, or none as new_between.
    [[nodiscard]] static std::optional<FractionalIndex> new_key(const FractionalIndex* lower,
                                                                const FractionalIndex* upper);
    // No key only when nothing orders before upper (it is empty or all 0x00).
    [[nodiscard]] static std::optional<FractionalIndex> new_before(const FractionalIndex& upper);
    [[nodiscard]] static FractionalIndex new_after(const FractionalIndex& lower);
    [[nodiscard]] static std::optional<FractionalIndex> new_between(const FractionalIndex& lower,
                                                                    const FractionalIndex& upper);
    // n keys in ascending order spread between the bounds; an empty sequence
    // for n = 0; none when both bounds are given and lower is not below upper,
    // or when some middle key cannot be made.
    [[nodiscard]] static std::optional<std::vector<FractionalIndex>>
    generate_n_evenly(const FractionalIndex* lower, const FractionalIndex* upper, std::size_t n);

    template <WordGenerator G>
    [[nodiscard]] static std::optional<FractionalIndex> new_jittered(const FractionalIndex* lower,
                                                                     const FractionalIndex* upper,
                                                                     G& generator, std::uint8_t jitter);
    template <WordGenerator G>
    [[nodiscard]] static std::optional<std::vector<FractionalIndex>>
    generate_n_evenly_jittered(const FractionalIndex* lower, const FractionalIndex* upper, std::size_t n,
                               G& generator, std::uint8_t jitter);

    [[nodiscard]] std::span<const std::uint8_t> as_bytes() const { return *bytes_; }
    [[nodiscard]] std::size_t size() const { return bytes_->size(); }
    // The key's hexadecimal text.
    [[nodiscard]] std::string to_string() const;
    // True when both keys share one allocation (a copy, or two default keys).
    [[nodiscard]] bool shares_bytes_with(const FractionalIndex& other) const {
        return bytes_ == other.bytes_;
    }

    friend bool operator==(const FractionalIndex& a, const FractionalIndex& b) {
        return a.bytes_ == b.bytes_ || *a.bytes_ == *b.bytes_;
    }
    friend std::strong_ordering operator<=>(const FractionalIndex& a, const FractionalIndex& b) {
        return *a.bytes_ <=> *b.bytes_;
    }

private:
    explicit FractionalIndex(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}

    template <typename MakeKey>
    static bool spread(const FractionalIndex* lower, const FractionalIndex* upper, std::size_t n,
                       std::vector<FractionalIndex>& out, MakeKey& make);
    template <typename MakeKey>
    static std::optional<std::vector<FractionalIndex>>
    generate(const FractionalIndex* lower, const FractionalIndex* upper, std::size_t n, MakeKey make);

    std::shared_ptr<const Bytes> bytes_;
};

// Writes the hexadecimal text in one piece.
std::ostream& operator<<(std::ostream& os, const FractionalIndex& key);

template <WordGenerator G>
FractionalIndex FractionalIndex::from_body_jittered(Bytes body, G& generator, std::uint8_t jitter) {
    body.reserve(body.size() + 1 + jitter);
    body.push_back(fractional_index::kTerminator);
    for (unsigned i = 0; i < jitter; ++i) {
        body.push_back(std::uint8_t(generator.next_u32() & 0xFF));
    }
    return FractionalIndex(std::make_shared<const Bytes>(std::move(body)));
}

template <WordGenerator G>
std::optional<FractionalIndex> FractionalIndex::new_jittered(const FractionalIndex* lower,
                                                             const FractionalIndex* upper, G& generator,
                                                             std::uint8_t jitter) {
    Bytes body;
    if (lower != nullptr && upper != nullptr) {
        auto between = fractional_index::new_between(lower->as_bytes(), upper->as_bytes(), jitter + 1u);
        if (!between) {
            return std::nullopt;
        }
        body = std::move(*between);
    } else if (lower != nullptr) {
        body = fractional_index::new_after(lower->as_bytes());
    } else if (upper != nullptr) {
        auto before = fractional_index::new_before(upper->as_bytes());
        if (!before) {
            return std::nullopt;
        }
        body = std::move(*before);
    }
    return from_body_jittered(std::move(body), generator, jitter);
}

template <typename MakeKey>
bool FractionalIndex::spread(const FractionalIndex* lower, const FractionalIndex* upper, std::size_t n,
                             std::vector<FractionalIndex>& out, MakeKey& make) {
    if (n == 0) {
        return true;
    }
    std::optional<FractionalIndex> mid = make(lower, upper);
    if (!mid) {
        return false;
    }
    if (n == 1) {
        out.push_back(std::move(*mid));
        return true;
    }
    // The middle key is made before those of its lower half, so jitter words
    // are drawn in that order.
    FractionalIndex middle = *mid;
    std::size_t half = n / 2;
    if (!spread(lower, &middle, half, out, make)) {
        return false;
    }
    out.push_back(middle);
    return spread(&middle, upper, n - half - 1, out, make);
}

template <typename MakeKey>
std::optional<std::vector<FractionalIndex>> FractionalIndex::generate(const FractionalIndex* lower,
                                                                      const FractionalIndex* upper,
                                                                      std::size_t n, MakeKey make) {
    if (n == 0) {
        return std::vector<FractionalIndex>{};
    }
    if (lower != nullptr && upper != nullptr && !(*lower < *upper)) {
        return std::nullopt;
    }
    std::vector<FractionalIndex> out;
    out.reserve(n);
    if (!spread(lower, upper, n, out, make)) {
        return std::nullopt;
    }
    return out;
}

template <WordGenerator G>
std::optional<std::vector<FractionalIndex>>
FractionalIndex::generate_n_evenly_jittered(const FractionalIndex* lower, const FractionalIndex* upper,
                                            std::size_t n, G& generator, std::uint8_t jitter) {
    return generate(lower, upper, n, [&](const FractionalIndex* lo, const FractionalIndex* hi) {
        return new_jittered(lo, hi, generator, jitter);
    });
}

} // namespace kivo
