#pragma once

// The text tracker: replays the operations of one sequence container (text,
// list or movable list) by operation id, so that the difference between two
// versions can be read off without rebuilding either version.
//
// It keeps every atom any applied operation inserted (one atom per
// operation counter: a character, a list element, a style anchor or a move
// anchor), in document order in its CRDT rope, each with a status for the
// version it currently describes (`current_vv`). Checking out another
// version never moves atoms; it changes statuses of the runs named by the
// operations between the two versions, found through the id-to-cursor
// index. A new tracker holds one placeholder run (peer 2^64-1) standing for
// the content that existed when tracking began.
//
// Calling order (the diff calculators): new_with_placeholder, checkout to
// the start version; for each operation in causal order, checkout to the
// operation's causal version, then insert / delete_ / move_item with
// positions in that version; finally diff(from, to), consumed before the
// next call. Operations applied before (by `applied_vv`) are skipped.
//
// Owned by one diff calculator and used by one thread at a time. It
// reports no errors; broken invariants stop the engine call.

#include "kivo-common/id.h"
#include "kivo-internal/richtext/fugue_span.h"
#include "kivo-internal/richtext/tracker/crdt_rope.h"
#include "kivo-internal/richtext/tracker/id_to_cursor.h"
#include "kivo-internal/version.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class Tracker {
public:
    static constexpr PeerID PLACEHOLDER_PEER = PEER_ID_MAX;
    static constexpr std::uint32_t PLACEHOLDER_LEN = 1073741823; // 0x3FFFFFFF

    Tracker();
    [[nodiscard]] static Tracker new_with_placeholder() { return Tracker(); }
    Tracker(Tracker&&) noexcept = default;
    Tracker& operator=(Tracker&&) noexcept = default;

    // An insertion of `content.len()` atoms at atom position `pos`.
    void insert(IdFull op_id, std::uint32_t pos, RichtextChunk content);
    // A deletion of `len` visible atoms from `pos`; the atom at pos + i has
    // target id target_start_id + i. `reversed`: the operation deleted
    // backward, its first atom taking the highest position.
    void delete_(ID op_id, ID target_start_id, std::uint32_t pos, std::uint32_t len, bool reversed);
    // A move of one list element from `from_pos` (whose atom has id
    // `deleted_id`) to `to_pos`.
    void move_item(IdFull op_id, ID deleted_id, std::uint32_t from_pos, std::uint32_t to_pos);
    // Makes the statuses (with `on_diff_status`: the diff statuses, leaving
    // `current_vv` alone) describe `vv`.
    void checkout(const VersionVector& vv, bool on_diff_status);
    // The edit that turns the `from` sequence into the `to` sequence, in
    // atom positions of `from`. Borrows the tracker until consumed.
    [[nodiscard]] CrdtRopeDiff diff(const VersionVector& from, const VersionVector& to);

    // Appends the updates that bring the ids of `span` into effect: their
    // inserted atoms become current (0, not future); the targets of their
    // deletions, and the old places of their moved elements, gain one
    // deletion; the anchors their moves inserted become current.
    void collect_forward_updates(const IdSpan& span, std::vector<StatusUpdate>& out) const;
    // Hands the updates to the rope (to the diff statuses when
    // `on_diff_status`) and points the index at the leaves the rope split
    // off.
    void apply_status_updates(std::vector<StatusUpdate> updates, bool on_diff_status);
    // True when the op (peer, counter) was applied before; then the
    // statuses are brought up to it (current_vv then includes it) and the
    // op need not be applied again. False, changing nothing, otherwise.
    [[nodiscard]] bool forward_if_applied(PeerID peer, Counter counter);

    [[nodiscard]] const VersionVector& applied_vv() const { return applied_vv_; }
    [[nodiscard]] const VersionVector& current_vv() const { return current_vv_; }
    [[nodiscard]] const CrdtRope& rope() const { return rope_; }
    [[nodiscard]] const IdToCursor& id_to_cursor() const { return id_to_cursor_; }

    // Verifies that every inserted atom's index entry names the leaf that
    // holds it; stops with a description otherwise. For tests.
    void check() const;

private:
    // Applies the forward updates of the ids between current_vv and the end
    // of an operation that was partly applied before. Returns the number of
    // atoms to skip, or none when the whole operation is known.
    [[nodiscard]] std::optional<std::uint32_t> skip_applied(ID id, std::uint32_t n);
    void retreat(const IdSpan& span, std::vector<StatusUpdate>& out) const;
    void walk(const IdSpan& span, bool forward, std::vector<StatusUpdate>& out) const;
    // Points the index at leaves the rope created by cutting elements.
    void repoint(const std::vector<btree::LeafIndex>& leaves);
    void include(PeerID peer, std::int64_t end);

    CrdtRope rope_;
    IdToCursor id_to_cursor_;
    VersionVector applied_vv_;
    VersionVector current_vv_;
};

} // namespace kivo
