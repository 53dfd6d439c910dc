#pragma once
// Owned text as a sequence-delta value and a run-length element. Offsets
// are byte offsets; callers keep them on character boundaries (they come
// from the elements' own lengths).

#include <cstddef>
#include <expected>
#include <string>
#include <utility>

namespace kivo::delta {

struct StringValue {
    std::string text;

    [[nodiscard]] std::size_t length() const { return text.size(); }
    [[nodiscard]] std::size_t content_len() const { return text.size(); }

    // Splits off and returns the first n bytes; this keeps the rest.
    [[nodiscard]] StringValue take(std::size_t n) {
        StringValue head{text.substr(0, n)};
        text.erase(0, n);
        return head;
    }
    // Appending text always succeeds.
    [[nodiscard]] std::expected<void, StringValue> value_extend(StringValue other) {
        text += other.text;
        return {};
    }
    [[nodiscard]] StringValue slice(std::size_t from, std::size_t to) const {
        return StringValue{text.substr(from, to - from)};
    }

    friend bool operator==(const StringValue&, const StringValue&) = default;
};

} // namespace kivo::delta
