#pragma once

// MovableListDiffCalculator: the diff of one movable-list container between
// two versions.
//
// The positions of the list are replayed into a Tracker, which shows the
// sequence at any version and gives the positional edit between two: every
// insert adds positions, every move removes one position and adds another,
// every delete removes positions. A position is named by the op that made
// it (the element's insert or a move). Besides that edit the diff carries,
// per element touched between the versions, the position and value it has
// at the target version: taken from the applied ops in the modes Linear
// and ImportGreaterUpdates, looked up in the history cache otherwise.
//
// The tracker survives calls (the document keeps a persistent calculator)
// as long as each call starts at a version that includes the tracker's
// start and that the tracker has seen completely; otherwise it is replaced
// by one whose content at the new start is unknown.

#include "kivo-common/container_idx.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/richtext/tracker.h"

#include <optional>
#include <unordered_map>

namespace kivo {

class MovableListDiffCalculator final : public ContainerDiffCalculator {
public:
    // The position an element moves from when its current place is not
    // looked up (fast modes): the tracker then finds it by position.
    static constexpr PeerID UNKNOWN_POSITION_PEER = 0xFFFFFFFFFFFFFFFDull;

    // What the applied ops did to one element.
    struct ElementChange {
        std::optional<IdLp> position_id;
        std::optional<IdLp> value_id;
        KivoValue value;
        bool value_updated = false;
    };

    explicit MovableListDiffCalculator(ContainerIdx idx) : idx_(idx) {}

    void start_tracking(const OpLog& oplog, const VersionVector& vv, DiffCalcMode mode) override;
    void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) override;
    // A MovableListInnerDelta, reported with the mode of the call.
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) override;
    void finish_this_round() override {}

    [[nodiscard]] const VersionVector& start_vv() const { return start_vv_; }
    // The positions replayed so far (the cursor query reads where a removed
    // position stands).
    [[nodiscard]] const Tracker& tracker() const { return tracker_; }

private:
    void record_element(const Op& op, PeerID peer, Lamport lamport, const SharedArena& arena);

    ContainerIdx idx_;
    VersionVector start_vv_;
    Tracker tracker_ = Tracker::new_with_placeholder();
    DiffCalcMode mode_ = DiffCalcMode::Checkout;
    std::unordered_map<IdLp, ElementChange> elements_;
    // Move op -> the element it moved.
    std::unordered_map<ID, IdLp> move_record_;
};

} // namespace kivo
