#pragma once
// A scan of a key range of one sorted table from both ends, crossing block
// borders. One block cursor serves the front and one the back; while both
// ends stand in the same block a single cursor serves both (Same), and a
// scan never switches back from Same to Double.
//
// Invariant after every call: the front cursor is on an entry or
// next_block_idx >= back_block_idx; likewise for the back. The table
// outlives the scan; one thread uses a scan at a time.
#include <optional>
#include <utility>
#include <variant>

#include "kivo-kv-store/block_iter.h"
#include "kivo-kv-store/bound.h"

namespace kivo {

class SsTable;

class SsTableIter {
public:
    [[nodiscard]] static SsTableIter new_scan(const SsTable& table, const Bound& start, const Bound& end);

    void next();
    void next_back();
    void next_block();

    [[nodiscard]] std::optional<SharedBytes> peek_next_key() const { return front().peek_next_curr_key(); }
    [[nodiscard]] std::optional<SharedBytes> peek_next_value() const {
        return front().peek_next_curr_value();
    }
    [[nodiscard]] std::optional<SharedBytes> peek_next_back_key() const {
        return back().peek_back_curr_key();
    }
    [[nodiscard]] std::optional<SharedBytes> peek_next_back_value() const {
        return back().peek_back_curr_value();
    }
    void next_() { next(); }
    void next_back_() { next_back(); }

    [[nodiscard]] bool has_next() const {
        return front().has_next() || static_cast<int64_t>(next_block_idx_) < back_block_idx_;
    }
    [[nodiscard]] bool has_next_back() const {
        return back().has_next_back() || static_cast<int64_t>(next_block_idx_) < back_block_idx_;
    }

    // The sequence views.
    [[nodiscard]] std::optional<std::pair<SharedBytes, SharedBytes>> next_entry();
    [[nodiscard]] std::optional<std::pair<SharedBytes, SharedBytes>> next_back_entry();

    // The block under the front cursor.
    [[nodiscard]] const std::shared_ptr<const Block>& front_block() const { return front().block(); }
    [[nodiscard]] bool is_same() const { return std::holds_alternative<BlockIter>(iter_); }

private:
    struct Double {
        BlockIter front;
        BlockIter back;
    };
    SsTableIter(const SsTable& table, std::variant<BlockIter, Double> iter, size_t next_idx, int64_t back_idx)
        : table_(&table), iter_(std::move(iter)), next_block_idx_(next_idx), back_block_idx_(back_idx) {}

    [[nodiscard]] const BlockIter& front() const;
    [[nodiscard]] const BlockIter& back() const;
    [[nodiscard]] BlockIter& front();
    [[nodiscard]] BlockIter& back();
    // Steps 3 to 5 of a front step, after next_block_idx moved on.
    void enter_next_block();

    const SsTable* table_;
    std::variant<BlockIter, Double> iter_;
    size_t next_block_idx_;
    int64_t back_block_idx_;
};

} // namespace kivo
