#include "kivo-internal/richtext/insert_set.h"

#include <string>

namespace kivo {

InsertSet::InsertSet(id_to_cursor::Insert piece) : inline_(piece), total_(piece.len) {}

std::span<const id_to_cursor::Insert> InsertSet::small_pieces() const {
    if (!heap_.empty()) {
        return heap_;
    }
    return std::span<const id_to_cursor::Insert>(&inline_, 1);
}

void InsertSet::set_small(std::vector<id_to_cursor::Insert> pieces) {
    if (pieces.size() == 1) {
        inline_ = pieces.front();
        heap_.clear();
        heap_.shrink_to_fit();
        return;
    }
    heap_ = std::move(pieces);
}

std::vector<id_to_cursor::Insert> InsertSet::pieces() const {
    if (large_) {
        return large_->to_vec();
    }
    const auto small = small_pieces();
    return {small.begin(), small.end()};
}

std::size_t InsertSet::piece_count() const {
    if (large_) {
        std::size_t n = 0;
        large_->for_each([&](const id_to_cursor::Insert&) { ++n; });
        return n;
    }
    return small_pieces().size();
}

const id_to_cursor::Insert& InsertSet::last_piece() const {
    if (large_) {
        panic_unreachable("the last piece of a large insert set");
    }
    return small_pieces().back();
}

void InsertSet::extend_last(std::uint32_t len) {
    if (large_) {
        panic_unreachable("extending a large insert set");
    }
    if (heap_.empty()) {
        inline_.len += len;
    } else {
        heap_.back().len += len;
    }
    total_ += len;
}

btree::LeafIndex InsertSet::leaf_at(std::uint32_t offset) const {
    if (offset >= total_) {
        panic("insert set offset " + std::to_string(offset) + " past its length " + std::to_string(total_));
    }
    if (large_) {
        const auto [found, finder] = large_->query<InsertSetFinder>(offset);
        if (!found) {
            panic_missing("leaf at an insert set offset");
        }
        return large_->get_elem(found->cursor.leaf).leaf;
    }
    std::uint32_t acc = 0;
    for (const auto& piece : small_pieces()) {
        if (offset < acc + piece.len) {
            return piece.leaf;
        }
        acc += piece.len;
    }
    panic_unreachable("insert set pieces shorter than its length");
}

void InsertSet::repoint(std::uint32_t from, std::uint32_t to, btree::LeafIndex leaf) {
    if (from > to || to > total_) {
        panic("re-pointing " + std::to_string(from) + ".." + std::to_string(to) +
              " of an insert set of length " + std::to_string(total_));
    }
    if (!large_ && heap_.size() >= LARGE_THRESHOLD) {
        large_ = std::make_unique<InsertSetTree>(InsertSetTree::build_from_elements(std::move(heap_)));
        heap_ = {};
    }
    if (large_) {
        if (from == to) {
            return;
        }
        const auto [a, qa] = large_->query<InsertSetFinder>(from);
        const auto [b, qb] = large_->query<InsertSetFinder>(to);
        if (!a || !b) {
            panic_missing("query result for an end of the removed range");
        }
        (void)large_->update_range(a->cursor, b->cursor, RepointStep{leaf});
        return;
    }
    // Keep what lies before `from` and after `to`; [from, to) becomes one
    // piece.
    std::vector<id_to_cursor::Insert> next;
    const auto small = small_pieces();
    next.reserve(small.size() + 2);
    std::uint32_t start = 0;
    bool placed = false;
    const auto place = [&] {
        if (!placed && to > from) {
            next.push_back(id_to_cursor::Insert{to - from, leaf});
        }
        placed = true;
    };
    for (const auto& piece : small) {
        const std::uint32_t end = start + piece.len;
        if (end <= from) {
            next.push_back(piece);
        } else if (start >= to) {
            place();
            next.push_back(piece);
        } else {
            if (start < from) {
                next.push_back(id_to_cursor::Insert{from - start, piece.leaf});
            }
            place();
            if (end > to) {
                next.push_back(id_to_cursor::Insert{end - to, piece.leaf});
            }
        }
        start = end;
    }
    place();
    set_small(std::move(next));
}

InsertSetRangeIter::InsertSetRangeIter(const InsertSet& set, PeerID peer, Counter first_counter,
                                       Counter start, Counter end)
    : set_(&set), peer_(peer), start_(start), end_(end), counter_(first_counter) {
    if (!set.large_) {
        return;
    }
    const std::int64_t offset = std::max<std::int64_t>(0, std::int64_t(start) - first_counter);
    if (offset >= set.total_ || start_ >= end_) {
        return;
    }
    const auto [found, finder] = set.large_->query<InsertSetFinder>(std::uint64_t(offset));
    (void)finder;
    if (!found) {
        return;
    }
    large_leaf_ = found->cursor.leaf;
    counter_ = std::int64_t(first_counter) + offset - std::int64_t(found->cursor.offset);
}

std::optional<InsertSetItem> InsertSetRangeIter::next() {
    // The piece [c, c + len) clipped to [start, end); empty when outside.
    const auto clip = [&](std::uint32_t len) {
        const std::int64_t s = std::min(end_, std::max(start_, counter_));
        const std::int64_t e = std::min(end_, std::max(start_, counter_ + len));
        return std::pair{s, e};
    };
    if (!set_->large_) {
        const auto pieces = set_->small_pieces();
        while (small_index_ < pieces.size() && counter_ < end_) {
            const auto& piece = pieces[small_index_++];
            const auto [s, e] = clip(piece.len);
            counter_ += piece.len;
            if (s < e) {
                return InsertSetItem{piece.leaf, IdSpan(peer_, Counter(s), Counter(e))};
            }
        }
        return std::nullopt;
    }
    if (!large_leaf_) {
        return std::nullopt;
    }
    const auto& piece = set_->large_->get_elem(*large_leaf_);
    const auto [s, e] = clip(piece.len);
    if (s >= e) {
        large_leaf_.reset();
        return std::nullopt;
    }
    large_leaf_ = set_->large_->next_leaf(*large_leaf_);
    counter_ += piece.len;
    return InsertSetItem{piece.leaf, IdSpan(peer_, Counter(s), Counter(e))};
}

} // namespace kivo
