#pragma once
// InternalString: a one-word string handle.
//
// Word layout (its UnsafeData), bits 0-1 a tag:
//   tag 1  inline: bits 4-7 the length 0..7 (bits 2-3 zero), bytes 1..7 of
//          the word the text, first byte lowest.
//   tag 0  shared: the address of a reference-counted entry of the one
//          process-wide interner (entries are 8-byte aligned).
// The form follows from the length alone (<= 7 bytes inline), so equal
// texts always have the same form. Handles compare by text, never by
// entry. Handles may be copied, read and released on any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kivo {

namespace internal_string {
struct Entry;
// A shared entry for a text longer than 7 bytes, with one hold taken for the
// caller.
Entry* get_or_init_internalized_string(std::string_view text);
// Diagnostics for tests: whether the interner's set holds the text, and the
// number of entries in it.
bool interner_contains(std::string_view text);
size_t interner_len();
} // namespace internal_string

class InternalString {
public:
    InternalString() : word_(1) {}
    InternalString(std::string_view text); // NOLINT: implicit, like the text it stands for
    InternalString(const std::string& text) : InternalString(std::string_view(text)) {}
    InternalString(const char* text) : InternalString(std::string_view(text)) {}
    InternalString(const InternalString& other);
    InternalString(InternalString&& other) noexcept : word_(other.word_) { other.word_ = 1; }
    InternalString& operator=(const InternalString& other);
    InternalString& operator=(InternalString&& other) noexcept;
    ~InternalString() { release(); }

    [[nodiscard]] std::string_view as_str() const;
    [[nodiscard]] std::string to_string() const { return std::string(as_str()); }
    [[nodiscard]] bool empty() const { return as_str().empty(); }
    [[nodiscard]] size_t size() const { return as_str().size(); }
    [[nodiscard]] bool is_inline() const { return (word_ & 3) == 1; }
    // The number of holders of a shared entry (the interner's set counts as
    // one), or none for the inline form.
    [[nodiscard]] std::optional<uint64_t> shared_count() const;
    [[nodiscard]] uint64_t unsafe_data() const { return word_; }
    // "InternalString(" + the text quoted and escaped + ")".
    [[nodiscard]] std::string debug_string() const;

    friend bool operator==(const InternalString& a, const InternalString& b) {
        return a.word_ == b.word_ || a.as_str() == b.as_str();
    }
    friend bool operator==(const InternalString& a, std::string_view b) { return a.as_str() == b; }
    friend std::strong_ordering operator<=>(const InternalString& a, const InternalString& b) {
        return a.as_str().compare(b.as_str()) <=> 0;
    }

private:
    void release();
    uint64_t word_;
};

std::ostream& operator<<(std::ostream& os, const InternalString& s);

// Appends text as a JSON string literal: \" \\ \b \f \n \r \t, \u00XX for
// the other control characters, every other byte as it is. The JSON writers
// and the debug texts share it.
void append_json_string(std::string& out, std::string_view text);
// The same literal as a string.
std::string debug_quote(std::string_view text);

} // namespace kivo

template <>
struct std::hash<kivo::InternalString> {
    size_t operator()(const kivo::InternalString& s) const noexcept {
        return std::hash<std::string_view>{}(s.as_str());
    }
};
