#pragma once

// A piece of text: a slice of the shared append-only text buffer, or an
// owned string. Its text is valid UTF-8 and its boundaries lie on character
// boundaries. As a value of a text delta and as a B-tree element its length
// is counted in Unicode characters (scalar values), never in bytes.

#include "kivo-internal/utils/append_only_bytes.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kivo {

// An owned string has a capacity of its own: the bytes it may hold before
// it would need a new allocation. It is tracked here rather than read from
// std::string, whose short-string buffer would make every short text look
// roomy; the string's real allocation is always at least that large, so
// filling up to the capacity never reallocates. An owned string made from
// text has a capacity equal to its length, the empty value one of 32;
// copies keep the capacity.
class StringSlice {
public:
    // The empty value: an owned empty string with room for 32 bytes.
    StringSlice() : cap_(32) { std::get<std::string>(repr_).reserve(cap_); }
    explicit StringSlice(BytesSlice slice) : repr_(std::move(slice)) {}
    explicit StringSlice(std::string owned) : repr_(std::move(owned)) {
        cap_ = std::get<std::string>(repr_).size();
    }
    StringSlice(const StringSlice& other) : repr_(other.repr_), cap_(other.cap_) { keep_capacity(); }
    StringSlice& operator=(const StringSlice& other) {
        if (this != &other) {
            repr_ = other.repr_;
            cap_ = other.cap_;
            keep_capacity();
        }
        return *this;
    }
    StringSlice(StringSlice&&) noexcept = default;
    StringSlice& operator=(StringSlice&&) noexcept = default;

    // An owned copy of the text.
    [[nodiscard]] static StringSlice from(std::string_view text) { return StringSlice(std::string(text)); }

    [[nodiscard]] bool is_owned() const { return std::holds_alternative<std::string>(repr_); }
    [[nodiscard]] const BytesSlice* as_bytes_slice() const { return std::get_if<BytesSlice>(&repr_); }
    [[nodiscard]] std::string_view as_str() const;
    [[nodiscard]] std::size_t len_bytes() const { return as_str().size(); }

    // Unicode characters of the text. `length` and `rle_len` are the same
    // measure under the names the delta and the B-tree use.
    [[nodiscard]] std::size_t len_unicode() const;
    [[nodiscard]] std::size_t length() const { return len_unicode(); }
    [[nodiscard]] std::uint64_t rle_len() const { return len_unicode(); }
    [[nodiscard]] bool is_empty() const { return len_bytes() == 0; }
    // UTF-16 code units of the text.
    [[nodiscard]] std::size_t len_utf16() const;

    // Appends text; a buffer slice first becomes an owned string holding
    // its own text and drops its buffer reference.
    void extend(std::string_view text);

    // Absorbs `other` when it follows this one: any text into an owned
    // string; into a buffer slice only the slice of the same buffer that
    // starts where this one ends (no text copied). Otherwise hands `other`
    // back unchanged.
    [[nodiscard]] std::expected<void, StringSlice> value_extend(StringSlice&& other);

    // Splits off the first `length` characters and returns them; this slice
    // keeps the rest. An owned head keeps the allocation and the rest gets a
    // new one. A length above the character count stops the call.
    [[nodiscard]] StringSlice take(std::size_t length);

    // B-tree element operations; positions count characters and a position
    // past the text stops the call. A slice never copies text.
    // Keeps [0, pos) and returns [pos, len); an owned head keeps the
    // allocation.
    [[nodiscard]] StringSlice split(std::size_t pos);
    [[nodiscard]] StringSlice _slice(std::size_t start, std::size_t end) const;
    // Inserts `elem`'s text at `pos` when this is an owned string with room
    // for it in its current capacity; hands `elem` back otherwise (a buffer
    // slice, or a string that would have to grow).
    [[nodiscard]] std::expected<void, StringSlice> try_insert(std::size_t pos, StringSlice&& elem);
    // Whether `next` may be joined after this slice without a new
    // allocation: two adjacent slices of one buffer, or two owned strings
    // when this one has room for both. Different forms never join.
    [[nodiscard]] bool can_merge(const StringSlice& next) const;
    // Join slices of the same form (buffer slices must be adjacent, which
    // can_merge checks first); a pair of different forms is left unchanged.
    void merge_right(const StringSlice& next);
    void merge_left(const StringSlice& prev);
    // Bytes an owned string can hold without growing (a slice: its length).
    [[nodiscard]] std::size_t capacity() const;
    // Raises an owned string's capacity to at least `bytes`; no effect on a
    // slice.
    void reserve(std::size_t bytes);

    friend bool operator==(const StringSlice& a, const StringSlice& b) { return a.as_str() == b.as_str(); }

private:
    // Room for `need` bytes in the owned string, doubling the capacity when
    // it grows.
    void grow_to(std::size_t need);
    // Makes the owned string's allocation match cap_ after a copy.
    void keep_capacity();

    std::variant<std::string, BytesSlice> repr_;
    std::size_t cap_ = 0; // owned form only
};

// The text in quotes (the display form is as_str()).
std::ostream& operator<<(std::ostream& os, const StringSlice& s);
// StringSlice { bytes: "text" }
[[nodiscard]] std::string debug_string(const StringSlice& s);

namespace utf16 {
// UTF-16 code units of valid UTF-8 text; a four-byte sequence counts 2.
[[nodiscard]] std::size_t count_utf16_len(std::string_view text);
} // namespace utf16

namespace utf8 {
// Characters in valid UTF-8 text: the bytes that do not continue a character.
[[nodiscard]] std::size_t count_chars(std::string_view text);
// Byte offset where character number `n` begins (the text's size when n is
// the character count); none when the text has fewer characters.
[[nodiscard]] std::optional<std::size_t> char_to_byte(std::string_view text, std::size_t n);
// Appends the UTF-8 bytes of one Unicode scalar value.
void append_char(std::string& out, std::uint32_t c);
} // namespace utf8

} // namespace kivo
