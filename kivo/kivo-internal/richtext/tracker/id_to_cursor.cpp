#include "kivo-internal/richtext/tracker/id_to_cursor.h"

#include "kivo-common/internal_error.h"

#include <string>

namespace kivo {

namespace id_to_cursor {

std::uint32_t cursor_len(const Cursor& cursor) {
    if (const auto* set = std::get_if<InsertSet>(&cursor)) {
        return set->len();
    }
    if (const auto* span = std::get_if<IdSpan>(&cursor)) {
        return std::uint32_t(span->content_len());
    }
    return 1;
}

std::ostream& operator<<(std::ostream& os, const CursorItem& item) {
    if (const auto* ins = std::get_if<IterInsert>(&item)) {
        return os << "Insert { leaf: " << ins->leaf << ", id_span: " << ins->id_span << " }";
    }
    if (const auto* del = std::get_if<IterDelete>(&item)) {
        return os << "Delete(" << del->id_span << ")";
    }
    const auto& mv = std::get<IterMove>(item);
    return os << "Move { from_id: " << mv.from_id << ", to_leaf: " << mv.to_leaf
              << ", new_op_id: " << mv.new_op_id << " }";
}

namespace {

// Merges `right` into `left` when the two records can join; false when
// they cannot. Only a record following `left` is ever merged into it.
bool try_merge(Cursor& left, Cursor& right) {
    if (auto* l = std::get_if<IdSpan>(&left)) {
        const auto* r = std::get_if<IdSpan>(&right);
        if (!r || !l->is_mergable(*r) || l->content_len() + r->content_len() > IdToCursor::MAX_MERGED_LEN) {
            return false;
        }
        l->merge(*r);
        return true;
    }
    if (auto* l = std::get_if<InsertSet>(&left)) {
        const auto* r = std::get_if<InsertSet>(&right);
        if (!r || l->is_large() || r->is_large() || r->len() != 1 ||
            l->len() + r->len() > IdToCursor::MAX_MERGED_LEN) {
            return false;
        }
        const auto rp = r->last_piece();
        if (!(l->last_piece().leaf == rp.leaf)) {
            return false;
        }
        l->extend_last(rp.len);
        return true;
    }
    return false;
}

// The index of the record with the largest counter <= `counter`, or none
// when every record starts later.
std::optional<std::size_t> find_record(const std::vector<Fragment>& list, std::int64_t counter) {
    std::size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (list[mid].counter <= counter) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) {
        return std::nullopt;
    }
    return lo - 1;
}

} // namespace

} // namespace id_to_cursor

void IdToCursor::insert(ID id, id_to_cursor::Cursor cursor) {
    auto& list = map_[id.peer];
    if (!list.empty()) {
        Fragment& last = list.back();
        if (last.end() == id.counter && id_to_cursor::try_merge(last.cursor, cursor)) {
            return;
        }
        if (last.end() > id.counter) {
            panic("id-to-cursor record at " + id.to_string() + " overlaps the previous record");
        }
    }
    auto* set = std::get_if<InsertSet>(&cursor);
    if (set && !set->is_large() && set->len() > MAX_RECORD_LEN) {
        const auto pieces = set->pieces();
        if (pieces.size() != 1) {
            panic("a long insert record must have one piece");
        }
        const auto leaf = pieces.front().leaf;
        std::uint32_t left = set->len();
        Counter counter = id.counter;
        while (left > 0) {
            const std::uint32_t n = std::min(left, MAX_RECORD_LEN);
            list.push_back(Fragment{InsertSet(id_to_cursor::Insert{n, leaf}), counter});
            counter = Counter(std::int64_t(counter) + n);
            left -= n;
        }
        return;
    }
    list.push_back(Fragment{std::move(cursor), id.counter});
}

void IdToCursor::insert_without_split(ID id, id_to_cursor::Cursor cursor) {
    auto& list = map_[id.peer];
    if (!list.empty() && list.back().end() > id.counter) {
        panic("id-to-cursor record at " + id.to_string() + " overlaps the previous record");
    }
    list.push_back(Fragment{std::move(cursor), id.counter});
}

std::optional<btree::LeafIndex> IdToCursor::get_insert(ID id) const {
    const auto it = map_.find(id.peer);
    if (it == map_.end()) {
        return std::nullopt;
    }
    const auto index = id_to_cursor::find_record(it->second, id.counter);
    if (!index) {
        panic("id " + id.to_string() + " lies below the first id-to-cursor record of its peer");
    }
    const Fragment& frag = it->second[*index];
    const std::int64_t offset = std::int64_t(id.counter) - frag.counter;
    if (offset >= frag.len()) {
        return std::nullopt;
    }
    if (const auto* set = std::get_if<InsertSet>(&frag.cursor)) {
        return set->leaf_at(std::uint32_t(offset));
    }
    if (const auto* mv = std::get_if<id_to_cursor::Move>(&frag.cursor)) {
        if (offset != 0) {
            panic_unreachable("a move record looked up past its first id");
        }
        return mv->to;
    }
    panic_unreachable("looking up an inserted atom in a delete record");
}

void IdToCursor::update_insert(const IdSpan& span, btree::LeafIndex new_leaf) {
    const auto it = map_.find(span.peer);
    if (it == map_.end()) {
        panic_missing("cursor records of the span's peer");
    }
    auto& list = it->second;
    const std::int64_t end = span.counter.norm_end();
    std::int64_t p = span.counter.min();
    const auto first = id_to_cursor::find_record(list, p);
    if (!first) {
        panic_missing("cursor record at the span's start");
    }
    for (std::size_t i = *first; i < list.size() && p < end; ++i) {
        Fragment& frag = list[i];
        auto* set = std::get_if<InsertSet>(&frag.cursor);
        if (!set) {
            panic_unreachable("re-pointing a split leaf onto a delete or move record");
        }
        const std::int64_t from = p - frag.counter;
        const std::int64_t to = std::min<std::int64_t>(set->len(), end - frag.counter);
        if (from < 0 || from > to) {
            panic("re-pointed span " + span.counter.debug_string() + " is not covered by insert records");
        }
        set->repoint(std::uint32_t(from), std::uint32_t(to), new_leaf);
        p += to - from;
    }
    if (p != end) {
        panic("re-pointed span " + span.counter.debug_string() + " is not covered by insert records");
    }
}

const std::vector<Fragment>* IdToCursor::fragments(PeerID peer) const {
    const auto it = map_.find(peer);
    return it == map_.end() ? nullptr : &it->second;
}

CursorIter IdToCursor::iter(const IdSpan& span) const {
    const std::int64_t start = span.counter.min();
    const std::int64_t end = span.counter.norm_end();
    const auto it = map_.find(span.peer);
    if (it == map_.end()) {
        return CursorIter(nullptr, 0, span.peer, start, end);
    }
    const auto& list = it->second;
    // The last record starting at or before `start`, else the first one.
    std::size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (list[mid].counter <= start) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return CursorIter(&list, lo == 0 ? 0 : lo - 1, span.peer, start, end);
}

std::optional<id_to_cursor::CursorItem> CursorIter::next() {
    using namespace id_to_cursor;
    while (list_ != nullptr && index_ < list_->size()) {
        if (inner_) {
            if (auto item = inner_->next()) {
                return CursorItem{IterInsert{item->leaf, item->id_span}};
            }
            inner_.reset();
            ++index_;
            continue;
        }
        const Fragment& frag = (*list_)[index_];
        const std::int64_t p = frag.counter;
        if (p >= end_) {
            return std::nullopt;
        }
        const std::int64_t len = frag.len();
        if (p + len <= start_) {
            ++index_;
            continue;
        }
        if (const auto* set = std::get_if<InsertSet>(&frag.cursor)) {
            inner_.emplace(set->iter_range(peer_, frag.counter, Counter(start_), Counter(end_)));
            continue;
        }
        ++index_;
        if (const auto* del = std::get_if<IdSpan>(&frag.cursor)) {
            const std::int64_t from = std::min(std::max<std::int64_t>(start_ - p, 0), len);
            const std::int64_t to = std::min(std::max<std::int64_t>(end_ - p, 0), len);
            if (from == to) {
                continue;
            }
            return CursorItem{IterDelete{del->slice(std::size_t(from), std::size_t(to))}};
        }
        const auto& mv = std::get<Move>(frag.cursor);
        return CursorItem{IterMove{mv.from, mv.to, ID(peer_, frag.counter)}};
    }
    return std::nullopt;
}

} // namespace kivo
