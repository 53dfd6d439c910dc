#pragma once
// A fixed 128-byte text buffer with a movable gap: the leaf element of the
// tree's text rope.
//
// Layout: the text is buffer[0, gap_start) followed by
// buffer[gap_start + gap_len, 128); its length is 128 - gap_len. Invariant:
// gap_start + gap_len <= 128. The buffer never grows and owns no heap
// storage, so leaves are stored inline and copied by value. Insertions at the
// gap copy only the inserted bytes; moving the edit position moves the gap.
#include <array>
#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::btree {

class GapBuffer {
public:
    static constexpr size_t CAPACITY = 128;
    using Bytes = std::span<const uint8_t>;

    GapBuffer() = default;
    // A buffer holding `bytes` (at most 128) with the gap after them.
    static GapBuffer from_bytes(Bytes bytes);
    static GapBuffer from_text(std::string_view text) {
        return from_bytes(Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    uint64_t rle_len() const { return CAPACITY - gap_len_; }
    size_t len() const { return CAPACITY - gap_len_; }
    bool is_empty() const { return gap_len_ == CAPACITY; }
    uint16_t gap_start() const { return gap_start_; }
    uint16_t gap_len() const { return gap_len_; }

    // Moves the gap to `index` (<= len); the text is unchanged.
    void shift_at(size_t index);
    // Inserts at `index`; false (and nothing changes) when the bytes do not
    // fit in the gap.
    [[nodiscard]] bool insert_bytes(size_t index, Bytes bytes);
    [[nodiscard]] bool insert_bytes_pair(size_t index, Bytes first, Bytes second);
    // Writes one byte at the gap (not necessarily the end of the text).
    [[nodiscard]] bool push(uint8_t byte);
    // Removes [start, end) of the text by widening the gap.
    void delete_range(size_t start, size_t end);
    // The text as two views: before the gap, after it.
    std::pair<Bytes, Bytes> as_bytes() const;
    std::vector<uint8_t> to_vec() const;

    // Element interfaces of the tree.
    bool can_merge(const GapBuffer& other) const { return len() + other.len() <= CAPACITY; }
    void merge_left(const GapBuffer& left);
    void merge_right(const GapBuffer& right);
    GapBuffer split(uint64_t offset);
    GapBuffer _slice(uint64_t start, uint64_t end) const;
    std::expected<void, GapBuffer> try_insert(uint64_t offset, GapBuffer&& other);

    friend bool operator==(const GapBuffer& a, const GapBuffer& b) { return a.to_vec() == b.to_vec(); }
    friend std::ostream& operator<<(std::ostream& os, const GapBuffer& g);

private:
    std::array<uint8_t, CAPACITY> buffer_{};
    uint16_t gap_start_ = 0;
    uint16_t gap_len_ = CAPACITY;
};

} // namespace kivo::btree
