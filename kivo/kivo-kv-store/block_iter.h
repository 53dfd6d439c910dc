#pragma once
// A cursor over the entries of one decoded block, from both ends at once:
// the front moves forward, the back backward, and what lies between them
// (both included) is left to visit. Used by one thread at a time; the block
// is shared read-only with the table's cache and other cursors.
#include <memory>
#include <optional>
#include <utility>

#include "kivo-kv-store/block.h"
#include "kivo-kv-store/bound.h"

namespace kivo {

class BlockIter {
public:
    explicit BlockIter(std::shared_ptr<const Block> block);
    [[nodiscard]] static BlockIter new_seek_to_key(std::shared_ptr<const Block> block,
                                                   std::span<const uint8_t> key);
    [[nodiscard]] static BlockIter new_back_to_key(std::shared_ptr<const Block> block,
                                                   std::span<const uint8_t> key);
    [[nodiscard]] static BlockIter new_scan(std::shared_ptr<const Block> block, const Bound& start,
                                            const Bound& end);

    void front_to_entry(int64_t i);
    void back_to_entry(int64_t i);
    void seek_to_key(std::span<const uint8_t> key);
    void back_to_key(std::span<const uint8_t> key);
    void next();
    void next_back();
    void finish();

    [[nodiscard]] bool has_next() const { return !next_key_.empty() && prev_idx_ >= next_idx_; }
    [[nodiscard]] bool has_next_back() const { return !prev_key_.empty() && prev_idx_ >= next_idx_; }

    [[nodiscard]] std::optional<SharedBytes> peek_next_curr_key() const;
    [[nodiscard]] std::optional<SharedBytes> peek_back_curr_key() const;
    [[nodiscard]] std::optional<SharedBytes> peek_next_curr_value() const;
    [[nodiscard]] std::optional<SharedBytes> peek_back_curr_value() const;

    // The sequence view: the entry under the front (back) cursor, then a
    // step; nothing once the cursors have crossed.
    [[nodiscard]] std::optional<std::pair<SharedBytes, SharedBytes>> next_entry();
    [[nodiscard]] std::optional<std::pair<SharedBytes, SharedBytes>> next_back_entry();

    // KvIterator by forwarding.
    [[nodiscard]] std::optional<SharedBytes> peek_next_key() const { return peek_next_curr_key(); }
    [[nodiscard]] std::optional<SharedBytes> peek_next_value() const { return peek_next_curr_value(); }
    [[nodiscard]] std::optional<SharedBytes> peek_next_back_key() const { return peek_back_curr_key(); }
    [[nodiscard]] std::optional<SharedBytes> peek_next_back_value() const { return peek_back_curr_value(); }
    void next_() { next(); }
    void next_back_() { next_back(); }

    [[nodiscard]] const std::shared_ptr<const Block>& block() const { return block_; }

private:
    struct Entry {
        SharedBytes key;
        std::pair<size_t, size_t> value_range;
    };
    [[nodiscard]] std::optional<Entry> entry_at(int64_t i) const;

    std::shared_ptr<const Block> block_;
    SharedBytes first_key_;
    SharedBytes next_key_;
    std::pair<size_t, size_t> next_value_range_{0, 0};
    int64_t next_idx_ = 0;
    SharedBytes prev_key_;
    std::pair<size_t, size_t> prev_value_range_{0, 0};
    int64_t prev_idx_ = 0;
};

} // namespace kivo
