#pragma once

// The text tracker's index from operation ids to what the operations did in
// its CRDT rope: for inserted atoms the rope leaves that hold them, for a
// deletion the ids of the atoms it deleted, for a move the moved element's
// id and the leaf of the anchor the move inserted.
//
// Per peer, records sorted by first counter and never overlapping (a
// peer's counters are shared by all containers, so there may be gaps).
// Records stay short (a fresh one holds at most 256 atoms, merging stops at
// 255) so that re-pointing after rope splits stays local. Records are only
// appended, merged into the last record or re-pointed; never removed.
//
// Owned by one tracker and used by one thread at a time. Broken invariants
// (a lookup below a peer's first record, re-pointing that meets a delete or
// move record) stop the engine call.

#include "kivo-btree/types.h"
#include "kivo-common/id.h"
#include "kivo-internal/richtext/insert_set.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kivo {

namespace id_to_cursor {

struct Move {
    ID from;             // the element the move deleted
    btree::LeafIndex to; // the move anchor it inserted
    friend bool operator==(const Move&, const Move&) = default;
};

// What the operation ids of one record did: inserted atoms, deleted the
// ids of a span (downward after a backward deletion), or moved one element.
using Cursor = std::variant<InsertSet, IdSpan, Move>;

[[nodiscard]] std::uint32_t cursor_len(const Cursor& cursor);

// Items of IdToCursor::iter.
struct IterInsert {
    btree::LeafIndex leaf;
    IdSpan id_span;
    friend bool operator==(const IterInsert&, const IterInsert&) = default;
};
struct IterDelete {
    IdSpan id_span;
    friend bool operator==(const IterDelete&, const IterDelete&) = default;
};
struct IterMove {
    ID from_id;
    btree::LeafIndex to_leaf;
    ID new_op_id;
    friend bool operator==(const IterMove&, const IterMove&) = default;
};
using IterCursor = std::variant<IterInsert, IterDelete, IterMove>;

std::ostream& operator<<(std::ostream& os, const IterCursor& item);

} // namespace id_to_cursor

struct Fragment {
    id_to_cursor::Cursor cursor;
    Counter counter = 0;

    [[nodiscard]] std::uint32_t len() const { return id_to_cursor::cursor_len(cursor); }
    [[nodiscard]] std::int64_t end() const { return std::int64_t(counter) + len(); }
};

class IdToCursor {
public:
    static constexpr std::uint32_t MAX_RECORD_LEN = 256;
    static constexpr std::uint32_t MAX_MERGED_LEN = 255;

    // Appends a record for the ids from `id`, merging it into the peer's
    // last record when they continue each other; a long single-piece insert
    // is cut into records of 256 atoms.
    void insert(ID id, id_to_cursor::Cursor cursor);
    // Appends the record as given.
    void insert_without_split(ID id, id_to_cursor::Cursor cursor);
    // The rope leaf that holds the inserted atom `id`; none in a gap.
    [[nodiscard]] std::optional<btree::LeafIndex> get_insert(ID id) const;
    // Points the inserted atoms of `span` (upward) at `new_leaf`.
    void update_insert_by_split(const IdSpan& span, btree::LeafIndex new_leaf);
    // Visits the records' items for the ids of `span` (either direction) in
    // ascending id order. `f` must not change the index.
    template <class F>
    void iter(const IdSpan& span, F&& f) const;

    [[nodiscard]] const std::vector<Fragment>* fragments(PeerID peer) const;

private:
    std::unordered_map<PeerID, std::vector<Fragment>> map_;
};

template <class F>
void IdToCursor::iter(const IdSpan& span, F&& f) const {
    const std::int64_t start = span.counter.min();
    const std::int64_t end = span.counter.norm_end();
    if (start >= end) {
        return;
    }
    const auto it = map_.find(span.peer);
    if (it == map_.end()) {
        return;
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
    std::size_t i = lo == 0 ? 0 : lo - 1;
    for (; i < list.size() && list[i].counter < end; ++i) {
        const Fragment& frag = list[i];
        const std::int64_t frag_end = frag.end();
        if (frag_end <= start) {
            continue;
        }
        if (const auto* set = std::get_if<InsertSet>(&frag.cursor)) {
            set->iter_range(
                span.peer, frag.counter, Counter(start), Counter(end), [&](const InsertSetItem& item) {
                    f(id_to_cursor::IterCursor{id_to_cursor::IterInsert{item.leaf, item.id_span}});
                });
        } else if (const auto* del = std::get_if<IdSpan>(&frag.cursor)) {
            const std::int64_t from = std::max<std::int64_t>(start - frag.counter, 0);
            const std::int64_t to = std::max<std::int64_t>(
                std::min<std::int64_t>(std::int64_t(del->content_len()), end - frag.counter), 0);
            if (from != to) {
                f(id_to_cursor::IterCursor{
                    id_to_cursor::IterDelete{del->slice(std::size_t(from), std::size_t(to))}});
            }
        } else {
            const auto& mv = std::get<id_to_cursor::Move>(frag.cursor);
            f(id_to_cursor::IterCursor{id_to_cursor::IterMove{mv.from, mv.to, ID(span.peer, frag.counter)}});
        }
    }
}

} // namespace kivo
