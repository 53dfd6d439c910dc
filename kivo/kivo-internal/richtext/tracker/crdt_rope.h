#pragma once

// The text tracker's CRDT rope: every atom ever inserted into the tracked
// sequence, in document order, as FugueSpan runs in the generic B-tree.
// Node caches count the visible atoms (positions are positions among the
// atoms visible in the version the tracker describes) and the elements that
// carry a diff status (so the diff walk and the diff-status reset enter only
// subtrees with changes).
//
// Concurrent insertions are ordered by the Fugue rules: a run is placed
// after its left origin and before its right origin; among concurrent runs
// with the same origins the lower peer (unsigned) comes first.
//
// Owned by one tracker, used by one thread at a time; the diff sequence
// borrows the rope until it is consumed. Broken invariants (an insertion
// past position 0 of an empty rope, a diff insert without a real id) stop
// the engine call.

#include "kivo-btree/btree.h"
#include "kivo-common/id.h"
#include "kivo-internal/richtext/crdt_rope_trait.h"
#include "kivo-internal/richtext/fugue_span.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace kivo {

// One status change for part of one rope element, by atom ids (a downward
// span covers the same ids as its upward form): add `delete_times_diff` to
// the deletion count and, when given, set the future flag.
struct StatusUpdate {
    btree::LeafIndex leaf;
    IdSpan id_span;
    std::int16_t delete_times_diff = 0;
    std::optional<bool> set_future;
};

// An item of a tracker diff: keep `count` atoms of the old version, insert
// the atoms of a run, or drop `count` atoms of the old version.
struct CrdtRopeDelta {
    enum class Kind : std::uint8_t { Retain, Insert, Delete };

    Kind kind = Kind::Retain;
    std::uint32_t count = 0;        // Retain, Delete
    RichtextChunk chunk;            // Insert
    ID id;                          // Insert: the run's real id
    std::optional<Lamport> lamport; // Insert: absent for placeholder runs

    [[nodiscard]] static CrdtRopeDelta retain(std::uint32_t n) { return {Kind::Retain, n, {}, {}, {}}; }
    [[nodiscard]] static CrdtRopeDelta delete_(std::uint32_t n) { return {Kind::Delete, n, {}, {}, {}}; }
    [[nodiscard]] static CrdtRopeDelta insert(RichtextChunk chunk, ID id, std::optional<Lamport> lamport) {
        return {Kind::Insert, 0, chunk, id, lamport};
    }
    [[nodiscard]] std::uint32_t len() const { return kind == Kind::Insert ? chunk.len() : count; }
    friend bool operator==(const CrdtRopeDelta&, const CrdtRopeDelta&) = default;
};

std::ostream& operator<<(std::ostream& os, const CrdtRopeDelta& d);

// The lazy diff walk over a rope: breadth-first over the subtrees whose
// elements carry a diff status (all leaves lie at one depth, so leaves come
// in document order). Positions are atom positions of the version the
// statuses describe. The rope must not change while the walk exists; a
// stale node reference stops the engine call.
class CrdtRopeDiff {
public:
    explicit CrdtRopeDiff(const CrdtRopeTree& tree);
    // The next item, or none at the end. A leaf whose visibility differs
    // between `status` and `diff_status` gives a Delete (visible before) or
    // an Insert (visible after), preceded by a Retain of the gap since the
    // current position; nothing follows the last change.
    [[nodiscard]] std::optional<CrdtRopeDelta> diff_step();
    [[nodiscard]] std::vector<CrdtRopeDelta> collect();

private:
    const CrdtRopeTree* tree_;
    // Nodes still to visit, with the old-version position they start at.
    std::deque<std::pair<btree::ArenaIndex, std::int32_t>> queue_;
    // The item that waits behind the Retain just returned.
    std::optional<CrdtRopeDelta> held_;
    // The old-version position up to which items have been produced.
    std::int32_t current_pos_ = 0;
};

class CrdtRope {
public:
    // The leaf holding the inserted atom with the given id (the tracker's
    // id-to-cursor lookup).
    using FindElem = std::function<std::optional<btree::LeafIndex>(ID)>;

    struct InsertResult {
        btree::LeafIndex leaf;                // the new run's leaf (or the one it merged into)
        std::vector<btree::LeafIndex> splits; // leaves created by cutting existing runs
    };

    // Inserts `run` (origins empty) after the `pos`-th visible atom, placing
    // it among concurrent runs by the Fugue rules; stores its origins.
    InsertResult insert(std::uint32_t pos, FugueSpan run, const FindElem& find_elem);
    // Marks `len` visible atoms from `pos` deleted; `notify` receives a copy
    // of each run it deletes (before the change). A reversed deletion
    // removes its atoms from the highest position down, one at a time.
    // Returns the leaves created by cutting runs.
    std::vector<btree::LeafIndex> delete_(ID target_start_id, std::uint32_t pos, std::uint32_t len,
                                          bool reversed, const std::function<void(const FugueSpan&)>& notify);
    // Applies status changes (to the diff statuses when `on_diff_status`);
    // returns the leaves created by cutting elements at update boundaries.
    std::vector<btree::LeafIndex> update(std::vector<StatusUpdate> updates, bool on_diff_status);
    void clear_diff_status();
    [[nodiscard]] CrdtRopeDiff get_diff() const { return CrdtRopeDiff(tree_); }

    [[nodiscard]] const CrdtRopeTree& tree() const { return tree_; }
    [[nodiscard]] bool is_empty() const { return tree_.is_empty(); }
    // Visible atoms.
    [[nodiscard]] std::int32_t len() const { return tree_.root_cache().len; }
    // Appends a run as it is (the tracker's placeholder).
    btree::LeafIndex push(FugueSpan run) { return tree_.push(std::move(run)).leaf; }

private:
    [[nodiscard]] std::optional<btree::LeafIndex> right_parent_of(const FugueSpan& other,
                                                                  const std::optional<CompactId>& origin_left,
                                                                  const FindElem& find_elem) const;

    CrdtRopeTree tree_;
};

} // namespace kivo
