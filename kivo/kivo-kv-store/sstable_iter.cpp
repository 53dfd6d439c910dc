#include "kivo-kv-store/sstable_iter.h"

#include "kivo-common/internal_error.h"
#include "kivo-kv-store/sstable.h"

namespace kivo {
namespace {

std::shared_ptr<const Block> empty_block() {
    static const auto block = std::make_shared<const Block>(Block::empty(SharedBytes()));
    return block;
}

} // namespace

const BlockIter& SsTableIter::front() const {
    if (const auto* s = std::get_if<BlockIter>(&iter_)) {
        return *s;
    }
    return std::get<Double>(iter_).front;
}
const BlockIter& SsTableIter::back() const {
    if (const auto* s = std::get_if<BlockIter>(&iter_)) {
        return *s;
    }
    return std::get<Double>(iter_).back;
}
BlockIter& SsTableIter::front() {
    return const_cast<BlockIter&>(std::as_const(*this).front());
}
BlockIter& SsTableIter::back() {
    return const_cast<BlockIter&>(std::as_const(*this).back());
}

SsTableIter SsTableIter::new_scan(const SsTable& table, const Bound& start, const Bound& end) {
    // A table without blocks, or bounds that hold no key, scan nothing.
    if (table.block_num() == 0 || bounds_are_empty(start, end)) {
        BlockIter it(empty_block());
        return SsTableIter(table, std::move(it), 0, 0);
    }
    size_t i = 0;
    std::optional<BlockIter> front;
    if (start.is_unbounded()) {
        front.emplace(table.block_at(0));
    } else {
        i = table.find_block_idx(start.key);
        front.emplace(BlockIter::new_seek_to_key(table.block_at(i), start.key));
    }
    const size_t j = end.is_unbounded() ? table.block_num() - 1 : table.find_back_block_idx(end.key);
    std::variant<BlockIter, Double> cursors = *front;
    if (j == i) {
        BlockIter& same = std::get<BlockIter>(cursors);
        if (!end.is_unbounded()) {
            same.back_to_key(end.key);
            if (!same.has_next_back()) {
                same.next();
            }
        }
    } else {
        BlockIter back = end.is_unbounded() ? BlockIter(table.block_at(j))
                                            : BlockIter::new_back_to_key(table.block_at(j), end.key);
        cursors = Double{std::move(*front), std::move(back)};
    }
    SsTableIter it(table, std::move(cursors), i, static_cast<int64_t>(j));
    while (!it.front().has_next() && static_cast<int64_t>(it.next_block_idx_) < it.back_block_idx_) {
        it.next();
    }
    while (!it.back().has_next_back() && static_cast<int64_t>(it.next_block_idx_) < it.back_block_idx_) {
        it.next_back();
    }
    if (start.is_excluded()) {
        if (it.has_next() && it.peek_next_key() == start.key) {
            it.next();
        }
    }
    if (end.is_excluded()) {
        if (it.has_next_back() && it.peek_next_back_key() == end.key) {
            it.next_back();
        }
    }
    return it;
}

void SsTableIter::enter_next_block() {
    for (;;) {
        if (static_cast<int64_t>(next_block_idx_) > back_block_idx_) {
            return;
        }
        if (static_cast<int64_t>(next_block_idx_) == back_block_idx_ && !is_same()) {
            BlockIter back = std::move(std::get<Double>(iter_).back);
            iter_ = std::move(back);
            return;
        }
        front() = BlockIter(table_->block_at(next_block_idx_));
        if (front().has_next() || static_cast<int64_t>(next_block_idx_) >= back_block_idx_) {
            return;
        }
        // An empty block in the middle: step over it.
        front().next();
        if (front().has_next()) {
            return;
        }
        next_block_idx_ += 1;
    }
}

void SsTableIter::next() {
    front().next();
    if (front().has_next()) {
        return;
    }
    next_block_idx_ += 1;
    enter_next_block();
}

void SsTableIter::next_back() {
    for (;;) {
        back().next_back();
        if (back().has_next_back()) {
            return;
        }
        back_block_idx_ -= 1;
        if (back_block_idx_ < static_cast<int64_t>(next_block_idx_)) {
            return;
        }
        if (back_block_idx_ == static_cast<int64_t>(next_block_idx_) && !is_same()) {
            BlockIter front_copy = std::get<Double>(iter_).front;
            iter_ = std::move(front_copy);
            return;
        }
        back() = BlockIter(table_->block_at(static_cast<size_t>(back_block_idx_)));
        if (back().has_next_back() || static_cast<int64_t>(next_block_idx_) >= back_block_idx_) {
            return;
        }
        // The fresh cursor stands on nothing (an empty block): the loop
        // steps its back once more, which moves to the block before.
    }
}

void SsTableIter::next_block() {
    next_block_idx_ += 1;
    if (static_cast<int64_t>(next_block_idx_) > back_block_idx_) {
        if (!is_same()) {
            panic("next_block past the back block with two cursors");
        }
        std::get<BlockIter>(iter_).finish();
        return;
    }
    enter_next_block();
}

std::optional<std::pair<SharedBytes, SharedBytes>> SsTableIter::next_entry() {
    if (!front().has_next()) {
        return std::nullopt;
    }
    auto out = std::pair(*front().peek_next_curr_key(), *front().peek_next_curr_value());
    next();
    return out;
}

std::optional<std::pair<SharedBytes, SharedBytes>> SsTableIter::next_back_entry() {
    if (!back().has_next_back()) {
        return std::nullopt;
    }
    auto out = std::pair(*back().peek_back_curr_key(), *back().peek_back_curr_value());
    next_back();
    return out;
}

} // namespace kivo
