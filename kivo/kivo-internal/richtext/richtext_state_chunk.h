#pragma once

// A leaf element of the rich-text state: a run of text or a style anchor.
//
// Text: a slice of the shared append-only text buffer (valid UTF-8, cut on
// character boundaries), the id of its first character, and its lengths in
// Unicode characters and UTF-16 units. A style anchor marks where a style
// starts or ends; it has no text and counts as one entity.
//
// Lengths by measure:          text chunk         style anchor
//   bytes                      byte length        0
//   Unicode characters         unicode_len        0
//   UTF-16 units               utf16_len          0
//   entities                   unicode_len        1

#include "kivo-common/id.h"
#include "kivo-internal/utils/append_only_bytes.h"

#include <cstdint>
#include <ostream>
#include <variant>

namespace kivo {

enum class AnchorType : std::uint8_t { Start, End };

class RichtextStateChunk {
public:
    struct Text {
        BytesSlice bytes;
        ID id;
        std::int32_t unicode_len = 0;
        std::int32_t utf16_len = 0;
    };
    // The style itself joins the anchor where the rich-text state keeps its
    // style table; this layer needs only the anchor's kind.
    struct StyleAnchor {
        AnchorType anchor_type = AnchorType::Start;
    };

    // The empty text chunk (same as new_empty).
    RichtextStateChunk();
    [[nodiscard]] static RichtextStateChunk new_empty() { return RichtextStateChunk(); }
    // A text chunk; its lengths are counted from the slice's text.
    [[nodiscard]] static RichtextStateChunk new_text(BytesSlice bytes, ID id);
    [[nodiscard]] static RichtextStateChunk new_style(AnchorType anchor_type);

    [[nodiscard]] const Text* as_text() const { return std::get_if<Text>(&value_); }
    [[nodiscard]] const StyleAnchor* as_style() const { return std::get_if<StyleAnchor>(&value_); }

    [[nodiscard]] std::int32_t unicode_len() const;
    [[nodiscard]] std::int32_t utf16_len() const;
    [[nodiscard]] std::int32_t byte_len() const;
    [[nodiscard]] std::int32_t entity_len() const;
    // The length of the chunk as a delta value: characters of a text chunk,
    // 1 for an anchor.
    [[nodiscard]] std::size_t length() const { return as_text() ? std::size_t(unicode_len()) : 1; }
    // Splits off the first `n` units as a delta value: characters of a text
    // chunk (the rest keeps its id advanced by n), or the whole anchor for
    // n = 1 (leaving an empty text chunk). More than the chunk holds stops
    // the call.
    [[nodiscard]] RichtextStateChunk take(std::size_t n);
    [[nodiscard]] bool is_empty_text() const { return as_text() != nullptr && as_text()->bytes.size() == 0; }

    // As a B-tree element the chunk's length is its entity length: its
    // characters, or 1 for an anchor. Offsets count characters.
    [[nodiscard]] std::uint64_t rle_len() const { return std::uint64_t(entity_len()); }
    // Keeps [0, offset) and returns [offset, rle_len). An anchor splits only
    // at 0 or 1; an offset past the chunk stops the call.
    [[nodiscard]] RichtextStateChunk split(std::uint64_t offset);
    [[nodiscard]] RichtextStateChunk _slice(std::uint64_t start, std::uint64_t end) const;
    // Two text chunks are one run when the second continues the first both
    // in the buffer and in ids. Anchors never merge.
    [[nodiscard]] bool can_merge(const RichtextStateChunk& next) const;
    void merge_right(const RichtextStateChunk& next);
    void merge_left(const RichtextStateChunk& prev);

    friend std::ostream& operator<<(std::ostream& os, const RichtextStateChunk& chunk);

private:
    explicit RichtextStateChunk(std::variant<Text, StyleAnchor> value) : value_(std::move(value)) {}

    std::variant<Text, StyleAnchor> value_;
};

} // namespace kivo
