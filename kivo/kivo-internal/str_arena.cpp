#include "kivo-internal/str_arena.h"

#include <algorithm>
#include <string>

#include "kivo-common/internal_error.h"

namespace kivo {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Byte length of the character led by `lead`; stops on a continuation byte,
// which cannot lead a character of valid text.
std::size_t lead_len(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (is_continuation(lead) || lead >= 0xF8) {
        internal_error("text arena: invalid UTF-8 lead byte " + std::to_string(lead));
    }
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

void TextArena::alloc(std::string_view text) {
    std::size_t piece_start = 0;
    std::uint32_t piece_utf16 = 0;
    std::uint32_t piece_unicode = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = lead_len(static_cast<unsigned char>(text[i]));
        if (len > text.size() - i) {
            internal_error("text arena: text ends inside a character");
        }
        i += len;
        piece_utf16 += len == 4 ? 2 : 1;
        piece_unicode += 1;
        if (i - piece_start > kPieceBytes) {
            push_piece(text.substr(piece_start, i - piece_start), piece_utf16, piece_unicode);
            piece_start = i;
            piece_utf16 = 0;
            piece_unicode = 0;
        }
    }
    if (piece_start < text.size()) {
        push_piece(text.substr(piece_start), piece_utf16, piece_unicode);
    }
}

void TextArena::push_piece(std::string_view piece, std::uint32_t utf16, std::uint32_t unicode) {
    // push_str stops before the byte total could pass 32 bits; the other
    // totals are no larger.
    bytes_.push_str(piece);
    len_bytes_ += std::uint32_t(piece.size());
    len_utf16_ += utf16;
    len_unicode_ += unicode;
    if (checkpoints_.empty()) {
        checkpoints_.push_back(TextArenaCheckpoint{});
    }
    if (len_bytes_ - checkpoints_.back().bytes > kPieceBytes) {
        checkpoints_.push_back(TextArenaCheckpoint{len_bytes_, len_utf16_, len_unicode_});
    }
}

std::uint32_t TextArena::unicode_to_byte_index(std::uint32_t unicode) const {
    return str_arena::unicode_to_byte_index(checkpoints_, unicode, bytes_.as_str());
}

std::pair<std::uint32_t, std::uint32_t> TextArena::unicode_range_to_byte_range(std::uint32_t start,
                                                                               std::uint32_t end) const {
    if (len_bytes_ == 0) {
        return {0, 0};
    }
    return {unicode_to_byte_index(start), unicode_to_byte_index(end)};
}

namespace str_arena {

std::uint32_t unicode_to_byte_index(std::span<const TextArenaCheckpoint> checkpoints, std::uint32_t unicode,
                                    std::string_view buffer) {
    // The last checkpoint at or before the target; none only while nothing
    // was appended, when the walk starts at the buffer's beginning.
    TextArenaCheckpoint from;
    auto it = std::upper_bound(checkpoints.begin(), checkpoints.end(), unicode,
                               [](std::uint32_t u, const TextArenaCheckpoint& c) { return u < c.unicode; });
    if (it != checkpoints.begin()) {
        from = *std::prev(it);
    }
    if (from.unicode == unicode) {
        return from.bytes;
    }
    const std::uint32_t want = unicode - from.unicode;
    std::uint32_t walked = 0;
    std::size_t i = from.bytes;
    while (i < buffer.size()) {
        if (walked == want) {
            return std::uint32_t(i);
        }
        i += lead_len(static_cast<unsigned char>(buffer[i]));
        ++walked;
    }
    if (walked == want && i == buffer.size()) {
        return std::uint32_t(i);
    }
    internal_error("Unicode position " + std::to_string(unicode) + " past a text of " +
                   std::to_string(from.unicode + walked) + " characters");
}

} // namespace str_arena

} // namespace kivo
