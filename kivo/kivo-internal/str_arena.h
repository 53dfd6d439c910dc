#pragma once
// The document's append-only text storage, shared by an arena and its
// forks.
//
// Text lives in fixed-size chunks that are allocated at their full size and
// only filled, never resized, so a BytesSlice handed out for a chunk stays
// valid and readable from any thread while later text is appended. Each
// append is recorded with its Unicode and byte starts, so Unicode positions
// (what the arena hands out) map back to bytes by a binary search and a
// walk over one append.
//
// Thread-safe: every member takes the storage's own mutex. It is never held
// together with an arena registry lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kivo-internal/utils/append_only_bytes.h"

namespace kivo {

class StrArena {
public:
    static constexpr size_t kChunkSize = 64 * 1024;

    struct Alloc {
        BytesSlice slice;
        uint32_t unicode_start = 0;
        uint32_t unicode_end = 0;
    };

    // Appends valid UTF-8 text and returns its chunk slice and Unicode
    // range.
    Alloc alloc(std::string_view text);

    // The three counts of everything stored so far.
    [[nodiscard]] uint32_t len_bytes() const;
    [[nodiscard]] uint32_t len_utf16() const;
    [[nodiscard]] uint32_t len_unicode() const;

    // Byte offset (over the whole storage) of a Unicode position; the
    // position may equal len_unicode(). Stops on a larger position.
    [[nodiscard]] size_t unicode_to_byte_index(uint32_t unicode_pos) const;
    // The text between two Unicode positions, copied out. Stops when the
    // range is not inside the storage.
    [[nodiscard]] std::string slice_by_unicode(uint32_t start, uint32_t end) const;

private:
    struct Record {
        uint32_t unicode_start;
        uint32_t byte_start; // over the whole storage
        uint32_t chunk;
        uint32_t chunk_offset;
        uint32_t byte_len;
    };
    std::string_view record_text(const Record& r) const;
    size_t unicode_to_byte_locked(uint32_t unicode_pos, size_t* record_index, size_t* byte_in_record) const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<std::string>> chunks_;
    size_t chunk_fill_ = 0;
    std::vector<Record> records_;
    uint32_t bytes_ = 0;
    uint32_t utf16_ = 0;
    uint32_t unicode_ = 0;
};

namespace utf8_count {
// Unicode scalar values and UTF-16 units of valid UTF-8 text.
[[nodiscard]] size_t unicode_len(std::string_view text);
[[nodiscard]] size_t utf16_len(std::string_view text);
} // namespace utf8_count

} // namespace kivo
