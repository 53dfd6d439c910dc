#include "kivo-kv-store/block_iter.h"

namespace kivo {

BlockIter::BlockIter(std::shared_ptr<const Block> block) : block_(std::move(block)) {
    first_key_ = block_->first_key();
    next_idx_ = 0;
    prev_idx_ = static_cast<int64_t>(block_->len()) - 1;
    front_to_entry(0);
    back_to_entry(prev_idx_);
}

BlockIter BlockIter::new_seek_to_key(std::shared_ptr<const Block> block, std::span<const uint8_t> key) {
    BlockIter it(std::move(block));
    it.seek_to_key(key);
    it.back_to_entry(it.prev_idx_);
    return it;
}

BlockIter BlockIter::new_back_to_key(std::shared_ptr<const Block> block, std::span<const uint8_t> key) {
    BlockIter it(std::move(block));
    it.back_to_key(key);
    return it;
}

BlockIter BlockIter::new_scan(std::shared_ptr<const Block> block, const Bound& start, const Bound& end) {
    BlockIter it =
        start.is_unbounded() ? BlockIter(std::move(block)) : new_seek_to_key(std::move(block), start.key);
    if (start.is_excluded()) {
        while (it.has_next() && it.next_key_ == start.key) {
            it.next();
        }
    }
    if (!end.is_unbounded()) {
        it.back_to_key(end.key);
        if (end.is_excluded()) {
            while (it.has_next_back() && it.prev_key_ == end.key) {
                it.next_back();
            }
        }
    }
    return it;
}

std::optional<BlockIter::Entry> BlockIter::entry_at(int64_t i) const {
    if (const auto* l = block_->large()) {
        if (i != 0) {
            return std::nullopt;
        }
        return Entry{l->key, {0, l->value.size()}};
    }
    const Block::Normal& n = *block_->normal();
    if (i < 0 || i >= static_cast<int64_t>(n.offsets.size())) {
        return std::nullopt;
    }
    const size_t idx = static_cast<size_t>(i);
    const size_t end = idx + 1 < n.offsets.size() ? n.offsets[idx + 1] : static_cast<uint16_t>(n.data.size());
    if (idx == 0) {
        return Entry{first_key_, {n.offsets[0], end}};
    }
    // Decode checked every entry header, so these reads stay inside data.
    const uint8_t* e = n.data.data() + n.offsets[idx];
    const size_t p = e[0];
    const size_t s = static_cast<size_t>(e[1] | (e[2] << 8));
    std::vector<uint8_t> key;
    key.reserve(p + s);
    key.insert(key.end(), first_key_.begin(), first_key_.begin() + p);
    key.insert(key.end(), e + 3, e + 3 + s);
    return Entry{SharedBytes(std::move(key)), {n.offsets[idx] + 3 + s, end}};
}

void BlockIter::front_to_entry(int64_t i) {
    next_idx_ = i;
    if (auto e = entry_at(i)) {
        next_key_ = std::move(e->key);
        next_value_range_ = e->value_range;
    } else {
        next_key_ = SharedBytes();
        next_value_range_ = {0, 0};
    }
}

void BlockIter::back_to_entry(int64_t i) {
    prev_idx_ = i;
    if (auto e = entry_at(i)) {
        prev_key_ = std::move(e->key);
        prev_value_range_ = e->value_range;
    } else {
        prev_key_ = SharedBytes();
        prev_value_range_ = {0, 0};
    }
}

void BlockIter::seek_to_key(std::span<const uint8_t> key) {
    if (block_->is_large()) {
        front_to_entry(compare_bytes(key, block_->first_key()) > 0 ? 1 : 0);
        return;
    }
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(block_->len());
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        front_to_entry(mid);
        const auto c = compare_bytes(next_key_, key);
        if (c == 0) {
            return;
        }
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    front_to_entry(lo);
}

void BlockIter::back_to_key(std::span<const uint8_t> key) {
    if (block_->is_large()) {
        back_to_entry(compare_bytes(key, block_->first_key()) < 0 ? -1 : 0);
        return;
    }
    int64_t lo = next_idx_;
    int64_t hi = static_cast<int64_t>(block_->len());
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        back_to_entry(mid);
        if (compare_bytes(prev_key_, key) > 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    back_to_entry(lo - 1);
}

void BlockIter::next() {
    next_idx_ += 1;
    if (prev_idx_ >= next_idx_) {
        front_to_entry(next_idx_);
    } else {
        next_key_ = SharedBytes();
        next_value_range_ = {0, 0};
    }
}

void BlockIter::next_back() {
    prev_idx_ -= 1;
    if (prev_idx_ >= 0 && prev_idx_ >= next_idx_) {
        back_to_entry(prev_idx_);
    } else {
        prev_key_ = SharedBytes();
        prev_value_range_ = {0, 0};
    }
}

void BlockIter::finish() {
    next_key_ = SharedBytes();
    prev_key_ = SharedBytes();
    next_value_range_ = {0, 0};
    prev_value_range_ = {0, 0};
}

std::optional<SharedBytes> BlockIter::peek_next_curr_key() const {
    return has_next() ? std::optional(next_key_) : std::nullopt;
}
std::optional<SharedBytes> BlockIter::peek_back_curr_key() const {
    return has_next_back() ? std::optional(prev_key_) : std::nullopt;
}
std::optional<SharedBytes> BlockIter::peek_next_curr_value() const {
    if (!has_next()) {
        return std::nullopt;
    }
    return block_->data().slice(next_value_range_.first, next_value_range_.second);
}
std::optional<SharedBytes> BlockIter::peek_back_curr_value() const {
    if (!has_next_back()) {
        return std::nullopt;
    }
    return block_->data().slice(prev_value_range_.first, prev_value_range_.second);
}

std::optional<std::pair<SharedBytes, SharedBytes>> BlockIter::next_entry() {
    if (!has_next()) {
        return std::nullopt;
    }
    auto out = std::pair(next_key_, *peek_next_curr_value());
    next();
    return out;
}

std::optional<std::pair<SharedBytes, SharedBytes>> BlockIter::next_back_entry() {
    if (!has_next_back()) {
        return std::nullopt;
    }
    auto out = std::pair(prev_key_, *peek_back_curr_value());
    next_back();
    return out;
}

} // namespace kivo
