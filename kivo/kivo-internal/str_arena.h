#pragma once
// The document's append-only text arena, shared by an arena and its forks.
//
// Every text ever inserted is appended, in pieces, to one AppendOnlyBytes,
// and handed out as BytesSlices of it. The arena counts the text in bytes,
// UTF-16 units and characters, and keeps checkpoints: character boundaries
// at which all three offsets are known. Checkpoints lie at the ends of
// pieces, at least 129 bytes apart, and every piece but the last of an
// append ends with the character that crosses 128 bytes (129 to 132 bytes),
// so turning a character offset into a byte offset costs one bisection and
// a forward walk of at most 260 bytes.
//
// Invariants: the text is valid UTF-8; once anything was appended the first
// checkpoint is {0, 0, 0}; checkpoints rise in all three offsets.
//
// Threads: not synchronised itself. The shared arena changes it only under
// the lock it keeps beside it; slices already handed out stay readable from
// any thread without that lock, because written bytes never change.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kivo-internal/utils/append_only_bytes.h"

namespace kivo {

struct TextArenaCheckpoint {
    std::uint32_t bytes = 0;
    std::uint32_t utf16 = 0;
    std::uint32_t unicode = 0;

    friend bool operator==(const TextArenaCheckpoint&, const TextArenaCheckpoint&) = default;
};

class TextArena {
public:
    // Piece boundaries are placed after the character that makes a piece
    // longer than this many bytes.
    static constexpr std::uint32_t kPieceBytes = 128;

    // Appends valid UTF-8 text (an empty text appends nothing). Stops on a
    // text that ends inside a character or holds a stray continuation byte.
    void alloc(std::string_view text);

    [[nodiscard]] std::uint32_t len_bytes() const { return len_bytes_; }
    [[nodiscard]] std::uint32_t len_utf16() const { return len_utf16_; }
    [[nodiscard]] std::uint32_t len_unicode() const { return len_unicode_; }
    [[nodiscard]] std::span<const TextArenaCheckpoint> checkpoints() const { return checkpoints_; }
    [[nodiscard]] const AppendOnlyBytes& bytes() const { return bytes_; }

    // Byte offset of a character offset; the offset may equal len_unicode().
    [[nodiscard]] std::uint32_t unicode_to_byte_index(std::uint32_t unicode) const;
    // Byte offsets of a character range; (0, 0) while the arena is empty.
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t>
    unicode_range_to_byte_range(std::uint32_t start, std::uint32_t end) const;

private:
    void push_piece(std::string_view piece, std::uint32_t utf16, std::uint32_t unicode);

    std::vector<TextArenaCheckpoint> checkpoints_;
    AppendOnlyBytes bytes_;
    std::uint32_t len_bytes_ = 0;
    std::uint32_t len_utf16_ = 0;
    std::uint32_t len_unicode_ = 0;
};

namespace str_arena {
// Byte offset in `buffer` of character `unicode`: the checkpoint at or just
// before it by bisection, then a walk over the characters after it. A
// character offset equal to the buffer's character count gives the buffer's
// length; a larger one stops.
[[nodiscard]] std::uint32_t unicode_to_byte_index(std::span<const TextArenaCheckpoint> checkpoints,
                                                  std::uint32_t unicode, std::string_view buffer);
} // namespace str_arena

} // namespace kivo
