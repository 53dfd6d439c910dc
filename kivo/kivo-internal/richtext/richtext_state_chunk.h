#pragma once

// A leaf element of the rich-text rope: a run of text or a style anchor.
//
// Text (TextChunk): a slice of the shared append-only text buffer (valid
// UTF-8, cut on character boundaries), the full id of its first character
// (character k has counter and lamport of the first plus k), and its lengths
// in Unicode characters and UTF-16 units. A style anchor marks where a
// mark's style starts or ends; it shares the mark's StyleOp and counts as
// one entity.
//
// Lengths by measure:          text chunk         style anchor
//   bytes                      byte length        0
//   Unicode characters         unicode_len        0
//   UTF-16 units               utf16_len          0
//   event                      unicode_len        0
//   entities                   unicode_len        1

#include "kivo-common/id.h"
#include "kivo-internal/richtext/pos_type.h"
#include "kivo-internal/richtext/style_op.h"
#include "kivo-internal/utils/append_only_bytes.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kivo {

enum class AnchorType : std::uint8_t { Start = 0, End = 1 };

class TextChunk {
public:
    // The chunk's bytes in the text arena (the byte length is end - start).
    BytesSlice text;
    std::int32_t unicode_len = 0;
    std::int32_t utf16_len = 0;
    IdFull id;

    // Counts the lengths of the slice's text; stops unless it is valid UTF-8.
    [[nodiscard]] static TextChunk new_chunk(BytesSlice bytes, IdFull id);

    [[nodiscard]] std::string_view as_str() const { return text.as_str(); }
    [[nodiscard]] std::int32_t byte_len() const { return std::int32_t(text.size()); }
    // Same buffer, adjacent bytes, same peer, counters and lamports
    // continuing the first chunk.
    [[nodiscard]] bool can_merge(const TextChunk& next) const;
    void merge_right(const TextChunk& next);
    void merge_left(const TextChunk& prev);
    // Keeps [0, pos) and returns [pos, unicode_len); 0 < pos < unicode_len.
    [[nodiscard]] TextChunk split(std::size_t pos);
    // Characters [start, end), start < end <= unicode_len.
    [[nodiscard]] TextChunk _slice(std::size_t start, std::size_t end) const;
    // Cuts the characters [pos, pos + len) out in place (len >= 1). A cut
    // strictly inside returns the part right of it (same buffer, its own
    // id); a prefix cut moves the id on; a whole cut leaves an empty chunk
    // that no longer holds the buffer. The second result is len.
    [[nodiscard]] std::pair<std::optional<TextChunk>, std::size_t> delete_range(std::size_t pos,
                                                                                std::size_t len);
};

// TextChunk { text: "ab", unicode_len: 2, utf16_len: 2, id: ... }
std::ostream& operator<<(std::ostream& os, const TextChunk& chunk);

// The two halves of `slice` after its first `n` characters; when it holds n
// characters or fewer the tail is empty at the slice's end.
[[nodiscard]] std::pair<BytesSlice, BytesSlice> split_bytes_after_chars(const BytesSlice& slice,
                                                                        std::size_t n);

struct StyleAnchor {
    SharedStyleOp style;
    AnchorType anchor_type = AnchorType::Start;
};

class RichtextStateChunk {
public:
    using Text = TextChunk;

    // The empty text chunk over a new, empty buffer.
    RichtextStateChunk();
    [[nodiscard]] static RichtextStateChunk new_empty() { return RichtextStateChunk(); }
    // A text chunk; stops unless the bytes are valid UTF-8.
    [[nodiscard]] static RichtextStateChunk new_text(BytesSlice bytes, IdFull id);
    // A text chunk, or the offset of the first invalid UTF-8 byte.
    [[nodiscard]] static std::expected<RichtextStateChunk, std::size_t> try_new(BytesSlice bytes, IdFull id);
    [[nodiscard]] static RichtextStateChunk new_style(SharedStyleOp style, AnchorType anchor_type);

    [[nodiscard]] const TextChunk* as_text() const { return std::get_if<TextChunk>(&value_); }
    [[nodiscard]] TextChunk* as_text_mut() { return std::get_if<TextChunk>(&value_); }
    [[nodiscard]] const StyleAnchor* as_style() const { return std::get_if<StyleAnchor>(&value_); }
    // The text of a text chunk; none for an anchor.
    [[nodiscard]] std::optional<std::string_view> as_str() const;

    [[nodiscard]] std::int32_t unicode_len() const;
    [[nodiscard]] std::int32_t utf16_len() const;
    [[nodiscard]] std::int32_t byte_len() const;
    [[nodiscard]] std::int32_t entity_len() const;
    [[nodiscard]] std::int32_t event_len() const { return unicode_len(); }
    // The length in a unit (anchors count only as an entity).
    [[nodiscard]] std::uint64_t len_in(PosType unit) const;
    // The length of the chunk as a delta value: characters of a text chunk,
    // 1 for an anchor.
    [[nodiscard]] std::size_t length() const { return as_text() ? std::size_t(unicode_len()) : 1; }
    // Splits off the first `n` units as a delta value: characters of a text
    // chunk (the rest keeps its id advanced by n), or the whole anchor for
    // n = 1 (leaving an empty text chunk). More than the chunk holds stops
    // the call.
    [[nodiscard]] RichtextStateChunk take(std::size_t n);
    [[nodiscard]] bool is_empty_text() const { return as_text() != nullptr && as_text()->text.size() == 0; }

    // In-chunk conversions: entity offset k to an offset in `unit`, and back
    // (none when m lies inside a character or past the chunk).
    [[nodiscard]] std::uint64_t entity_offset_to_unit(PosType unit, std::uint64_t k) const;
    [[nodiscard]] std::optional<std::uint64_t> unit_offset_to_entity(PosType unit, std::uint64_t m) const;
    // The event range of an entity range inside the chunk.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t>
    entity_range_to_event_range(std::uint64_t start, std::uint64_t end) const;

    // As a B-tree element the chunk's length is its entity length: its
    // characters, or 1 for an anchor. Offsets count characters.
    [[nodiscard]] std::uint64_t rle_len() const { return std::uint64_t(entity_len()); }
    // Keeps [0, offset) and returns [offset, rle_len). An anchor is never cut:
    // its empty side is an empty text chunk. An offset past the chunk stops
    // the call.
    [[nodiscard]] RichtextStateChunk split(std::uint64_t offset);
    [[nodiscard]] RichtextStateChunk _slice(std::uint64_t start, std::uint64_t end) const;
    // Two text chunks are one run when the second continues the first both
    // in the buffer and in ids. Anchors never merge.
    [[nodiscard]] bool can_merge(const RichtextStateChunk& next) const;
    void merge_right(const RichtextStateChunk& next);
    void merge_left(const RichtextStateChunk& prev);

    friend std::ostream& operator<<(std::ostream& os, const RichtextStateChunk& chunk);

private:
    explicit RichtextStateChunk(std::variant<TextChunk, StyleAnchor> value) : value_(std::move(value)) {}

    std::variant<TextChunk, StyleAnchor> value_;
};

namespace utf8 {
// Byte length of the character whose lead byte is `lead` (1 for a stray
// continuation byte, which valid text never holds).
[[nodiscard]] inline std::size_t char_len(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included); none for valid text.
[[nodiscard]] std::optional<std::size_t> first_invalid(std::string_view text);
} // namespace utf8

} // namespace kivo
