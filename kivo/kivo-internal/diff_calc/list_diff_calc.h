#pragma once

// The diff calculator of list containers.
//
// It replays the list's inserts and deletes into a Tracker and reads the
// difference between the two versions of a calculation out of it. The
// tracker is kept from one calculation to the next while each new start
// version includes the one the tracker began at and the tracker has seen
// everything up to it; otherwise a fresh tracker starts, whose content
// before the start version is one unknown run. Runs of that unknown content
// that show up in a diff are read back by element id: from the change
// store, and below a shallow root from the shallow-root state (through the
// resolver given at construction).
//
// The tracking part (`ListTracking`) is shared with the movable-list
// calculator, which adds element identity on top.
//
// Used by one diff calculation at a time, on its thread; broken invariants
// of the op log stop the calculation.

#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/richtext/tracker.h"
#include "kivo-internal/state/list_state.h"

#include <functional>
#include <memory>
#include <vector>

namespace kivo {

// One element of a list container's shallow-root state: its value and the
// full id of the operation that inserted it.
struct ShallowListElem {
    KivoValue value;
    IdFull id;
};

// Gives the elements of container `idx` whose ids lie in `span` (all below
// the peer's shallow root), as the shallow-root state holds them; no
// shallow-root state or no such container gives none.
using ShallowListResolver =
    std::function<std::vector<ShallowListElem>(const OpLog& oplog, ContainerIdx idx, const IdSpan& span)>;

// The stored op cut to the rich op's atoms, and the full id of its first
// atom.
[[nodiscard]] Op rich_op_slice(const RichOp& op);
[[nodiscard]] IdFull rich_op_first_id(const RichOp& op);

// Whether a tracker that began at `start_vv` can show `vv`: `vv` includes
// `start_vv`, and every operation of `vv` beyond it was applied.
[[nodiscard]] bool tracker_covers(const Tracker& tracker, const VersionVector& start_vv,
                                  const VersionVector& vv);

// The tracker of one sequence container with the version it began at.
class ListTracking {
public:
    ListTracking() = default;

    // Keeps the tracker when `vv` includes its start version and the tracker
    // has seen all of `vv`; otherwise starts a fresh one at `vv`. Then
    // checks it out at `vv`. Returns whether the tracker was replaced.
    bool start_tracking(const VersionVector& vv);
    // Checks out at `vv` when given, then replays a list insert or delete.
    // Any other content stops the calculation.
    void apply_insert_or_delete(const RichOp& op, const VersionVector* vv);
    // The tracker's diff from `from` to `to` as a list delta. Values that
    // are containers are reported to `on_new_container`.
    [[nodiscard]] ListInternalDiff build_delta(ContainerIdx idx, const OpLog& oplog,
                                               const VersionVector& from, const VersionVector& to,
                                               const RegisterNewContainer& on_new_container,
                                               const ShallowListResolver& shallow);

    [[nodiscard]] Tracker& tracker() { return tracker_; }
    [[nodiscard]] const Tracker& tracker() const { return tracker_; }
    [[nodiscard]] const VersionVector& start_vv() const { return start_vv_; }

private:
    Tracker tracker_;
    VersionVector start_vv_;
};

// Appends the inserts of `len` elements with ids (peer, counter) ..
// (peer, counter + len - 1) of list container `idx`, whose content the
// tracker knows only by id: the part below the peer's shallow root from the
// shallow-root state, the rest from the change store, in counter order. A
// move in the span (a moved element's anchor) gives an insert of one null
// value with the move's id.
void handle_unknown_list_run(delta::Delta<SliceWithId, delta::NoAttr>& delta, ContainerIdx idx, PeerID peer,
                             Counter counter, std::uint32_t len, const OpLog& oplog,
                             const RegisterNewContainer& on_new_container,
                             const ShallowListResolver& shallow);

class ListDiffCalculator final : public ContainerDiffCalculator {
public:
    explicit ListDiffCalculator(ContainerIdx idx, ShallowListResolver shallow = {})
        : idx_(idx), shallow_(std::move(shallow)) {}

    void start_tracking(const OpLog& oplog, const VersionVector& vv, DiffCalcMode mode) override;
    void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) override;
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) override;
    void finish_this_round() override {}

    [[nodiscard]] const ListTracking& tracking() const { return tracking_; }

private:
    ContainerIdx idx_;
    ShallowListResolver shallow_;
    ListTracking tracking_;
};

[[nodiscard]] std::unique_ptr<ContainerDiffCalculator>
make_list_diff_calculator(ContainerIdx idx, ShallowListResolver shallow = {});

} // namespace kivo
