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

// Items of CursorIter::next: inserted atoms of the walked ids with the leaf
// that holds them, the removed ids of a deletion (the part of the record
// inside the walk; downward when the deletion went backward), or a move
// with its own op id.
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
using CursorItem = std::variant<IterInsert, IterDelete, IterMove>;

std::ostream& operator<<(std::ostream& os, const CursorItem& item);

} // namespace id_to_cursor

struct Fragment {
    id_to_cursor::Cursor cursor;
    Counter counter = 0;

    [[nodiscard]] std::uint32_t len() const { return id_to_cursor::cursor_len(cursor); }
    [[nodiscard]] std::int64_t end() const { return std::int64_t(counter) + len(); }
};

// The records of one peer's ids [start, end), walked one record at a time.
// An insert record is read through its insert set's range iterator, held
// until it is exhausted; the walk ends at the first record that begins at
// or after `end`. Borrows the index, which must not change meanwhile (the
// callers drain it, collecting status updates, before they touch the rope
// or the index).
class CursorIter {
public:
    // The next item, or none once the walk is over (and on every later call).
    [[nodiscard]] std::optional<id_to_cursor::CursorItem> next();

private:
    friend class IdToCursor;
    CursorIter(const std::vector<Fragment>* list, std::size_t index, PeerID peer, std::int64_t start,
               std::int64_t end)
        : list_(list), index_(index), peer_(peer), start_(start), end_(end) {}

    const std::vector<Fragment>* list_; // null when the peer has no records
    std::size_t index_;
    std::optional<InsertSetRangeIter> inner_;
    PeerID peer_;
    std::int64_t start_;
    std::int64_t end_;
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
    // Points the inserted atoms of `span` (upward) at `new_leaf`; the span
    // must lie in insert records of a known peer.
    void update_insert(const IdSpan& span, btree::LeafIndex new_leaf);
    // Walks the records' items for the ids of `span` in ascending id order;
    // a downward span [s, e) is walked as [e + 1, s + 1). Starts at the
    // record that begins at the span's start, else the last one before it,
    // else the first.
    [[nodiscard]] CursorIter iter(const IdSpan& span) const;

    [[nodiscard]] const std::vector<Fragment>* fragments(PeerID peer) const;

private:
    std::unordered_map<PeerID, std::vector<Fragment>> map_;
};

} // namespace kivo
