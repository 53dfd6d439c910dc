#include "kivo-kv-store/iter.h"

#include <algorithm>

namespace kivo {

static_assert(KvIterator<BlockIter>);
static_assert(KvIterator<SsTableIter>);

std::optional<KvEntry> MergedTableIter::next() {
    std::optional<std::pair<SharedBytes, size_t>> candidate;
    bool noted = false;
    for (size_t i = 0; i < sources_.size(); ++i) {
        auto key = sources_[i].peek_next_key();
        if (!key) {
            noted = true;
            continue;
        }
        if (!candidate || *key < candidate->first) {
            candidate.emplace(std::move(*key), i);
        } else if (*key == candidate->first) {
            sources_[i].next(); // a newer source holds the key
        }
    }
    std::optional<KvEntry> out;
    if (candidate) {
        out = sources_[candidate->second].next_entry();
    }
    if (noted) {
        std::erase_if(sources_, [](const SsTableIter& s) { return !s.has_next(); });
    }
    return out;
}

std::optional<KvEntry> MergedTableIter::next_back() {
    std::optional<std::pair<SharedBytes, size_t>> candidate;
    bool noted = false;
    for (size_t i = 0; i < sources_.size(); ++i) {
        auto key = sources_[i].peek_next_back_key();
        if (!key) {
            noted = true;
            continue;
        }
        if (!candidate || *key > candidate->first) {
            candidate.emplace(std::move(*key), i);
        } else if (*key == candidate->first) {
            sources_[i].next_back();
        }
    }
    std::optional<KvEntry> out;
    if (candidate) {
        out = sources_[candidate->second].next_back_entry();
    }
    if (noted) {
        std::erase_if(sources_, [](const SsTableIter& s) { return !s.has_next_back(); });
    }
    return out;
}

MemTableRange MemTableRange::within(const MemTable& table, const Bound& start, const Bound& end) {
    if (bounds_are_empty(start, end)) {
        return {table.end(), table.end()};
    }
    auto lo = table.begin();
    if (start.is_included()) {
        lo = table.lower_bound(start.key);
    } else if (start.is_excluded()) {
        lo = table.upper_bound(start.key);
    }
    auto hi = table.end();
    if (end.is_included()) {
        hi = table.upper_bound(end.key);
    } else if (end.is_excluded()) {
        hi = table.lower_bound(end.key);
    }
    return {lo, hi};
}

MemScanIter::MemScanIter(MemTableRange mem, MergedTableIter tables, bool filter_empty)
    : tables_(std::move(tables)), mem_(mem), filter_empty_(filter_empty) {
    current_mem_ = mem_.next();
    back_mem_ = mem_.next_back();
}

std::optional<KvEntry> MemScanIter::next() {
    for (;;) {
        if (!current_sstable_) {
            current_sstable_ = tables_.next();
        }
        if (!current_mem_ && back_mem_) {
            current_mem_ = std::exchange(back_mem_, std::nullopt);
        }
        std::optional<KvEntry> answer;
        auto take_mem = [&] {
            answer = std::exchange(current_mem_, mem_.next());
            // The back may hold the same key fetched from the tables; the
            // memtable entry (or its removal) decides it for both ends.
            if (back_sstable_ && back_sstable_->first == answer->first) {
                back_sstable_.reset();
            }
        };
        if (current_mem_ && current_sstable_) {
            const auto c = current_mem_->first <=> current_sstable_->first;
            if (c < 0) {
                take_mem();
            } else if (c == 0) {
                current_sstable_.reset();
                take_mem();
            } else {
                answer = std::exchange(current_sstable_, std::nullopt);
            }
        } else if (current_mem_) {
            take_mem();
        } else if (current_sstable_) {
            answer = std::exchange(current_sstable_, std::nullopt);
        } else {
            return std::nullopt;
        }
        if (filter_empty_ && answer->second.empty()) {
            continue;
        }
        return answer;
    }
}

std::optional<KvEntry> MemScanIter::next_back() {
    for (;;) {
        if (!back_sstable_) {
            back_sstable_ = tables_.next_back();
        }
        if (!back_mem_ && current_mem_) {
            back_mem_ = std::exchange(current_mem_, std::nullopt);
        }
        std::optional<KvEntry> answer;
        auto take_mem = [&] {
            answer = std::exchange(back_mem_, mem_.next_back());
            if (current_sstable_ && current_sstable_->first == answer->first) {
                current_sstable_.reset();
            }
        };
        if (back_mem_ && back_sstable_) {
            const auto c = back_mem_->first <=> back_sstable_->first;
            if (c > 0) {
                take_mem();
            } else if (c == 0) {
                back_sstable_.reset();
                take_mem();
            } else {
                answer = std::exchange(back_sstable_, std::nullopt);
            }
        } else if (back_mem_) {
            take_mem();
        } else if (back_sstable_) {
            answer = std::exchange(back_sstable_, std::nullopt);
        } else {
            return std::nullopt;
        }
        if (filter_empty_ && answer->second.empty()) {
            continue;
        }
        return answer;
    }
}

} // namespace kivo
