#pragma once

// DiffCalculator: the differences of every container between two
// versions, for checkout and import.
//
// calc_diff_internal finds the shared ancestor of the two versions,
// replays the operations from there to both versions in causal order
// (OpLog::iter_from_lca_causally), feeds each to its container's
// calculator, then collects the calculators' diffs, parents before
// children, and adds the child containers a diff created (bring-back).
//
// The per-container calculators (map, list, rich text, tree, movable
// list, counter, unknown) implement `ContainerDiffCalculator`; `make`
// creates the one a container needs on first use. A calculator in persist
// mode (retain mode 2) serves many calls; a once-mode calculator
// (retain mode 0) serves exactly one and is then spent (retain mode 1).
//
// The caller holds the document's op-log lock for the whole call.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-internal/dag/find_shared_ancestor.h"
#include "kivo-internal/oplog/change_store/iter.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/version.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kivo {

// A container's diff as its calculator computes it; the concrete kinds
// are the calculators'.
class InternalDiff {
public:
    virtual ~InternalDiff() = default;
    [[nodiscard]] virtual bool is_empty() const = 0;
};

// Records a child container that a computed diff creates; returns its
// index in the arena.
using RegisterNewContainer = std::function<ContainerIdx(const ContainerID&)>;

class ContainerDiffCalculator {
public:
    virtual ~ContainerDiffCalculator() = default;
    // Called at the container's first op of a call, with the version just
    // before that op and the mode the calculators work in.
    virtual void start_tracking(const OpLog& oplog, const VersionVector& vv, DiffCalcMode mode) = 0;
    // `vv`: the version just before the op, given at the container's first
    // op of each change; none for the later ops of that change, which follow
    // the previous one directly.
    virtual void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) = 0;
    // The diff from `from` to `to` (null for no diff) and the mode in which
    // the state is to apply it.
    virtual std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) = 0;
    virtual void finish_this_round() = 0;
};

struct ContainerDiffResult {
    ContainerIdx idx;
    std::optional<std::uint16_t> depth;
    bool bring_back = false;
    // The mode the state applies the diff in (Checkout for a brought-back
    // container without a diff).
    DiffCalcMode diff_mode = DiffCalcMode::Checkout;
    std::shared_ptr<const InternalDiff> diff; // null for a brought-back container
};

// The bring-back bookkeeping of one call: the containers a diff created
// and their depths.
struct BringBack {
    std::unordered_set<ContainerID> ids;
    std::unordered_map<ContainerID, std::optional<std::uint16_t>> depths;
};

// Records a child of a container at `parent_depth`: its depth is one
// more (none when the parent's is none or already 65535); returns its
// index, registering it in the arena.
ContainerIdx register_new_container(BringBack& bring_back, std::optional<std::uint16_t> parent_depth,
                                    const SharedArena& arena, const ContainerID& id);

class DiffCalculator {
public:
    using Make = std::function<std::unique_ptr<ContainerDiffCalculator>(ContainerIdx)>;

    // persist: calculators serve many calls; otherwise one call.
    DiffCalculator(bool persist, Make make) : retain_mode_(persist ? 2 : 0), make_(std::move(make)) {}

    [[nodiscard]] std::pair<std::vector<ContainerDiffResult>, DiffCalcMode>
    calc_diff_internal(const OpLog& oplog, const VersionVector& before_vv, const Frontiers& before_frontiers,
                       const VersionVector& after_vv, const Frontiers& after_frontiers,
                       const std::function<bool(ContainerIdx)>& filter = {});

    [[nodiscard]] std::uint8_t retain_mode() const { return retain_mode_; }

private:
    struct Slot {
        std::uint16_t depth = 0; // 0: not known yet
        std::unique_ptr<ContainerDiffCalculator> calculator;
    };
    // The container's slot, created with its calculator when missing.
    Slot& calculator_for(ContainerIdx idx, std::uint16_t depth);

    std::uint8_t retain_mode_;
    Make make_;
    std::unordered_map<ContainerIdx, Slot> slots_;
};

} // namespace kivo
