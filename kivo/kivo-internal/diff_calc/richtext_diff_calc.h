#pragma once

// The diff calculator of text containers.
//
// A text holds characters and style anchors: a mark is a style start (the
// style and its range) followed, at the next counter of the same peer, by
// its style end. The calculator is in one of two states:
//   - tracking: it replays inserts, deletes and anchors into a Tracker,
//     which refers to a style by its index in the calculator's style list,
//     and reads the diff between two versions out of it (tracker kept
//     between calculations by the same rule as the list calculator's);
//   - linear: in a calculation whose operations extend the source version
//     in order, each operation is applied straight to a delta, which then is
//     the diff; no tracker is touched.
// A new calculator is tracking, with a fresh tracker.
//
// Used by one diff calculation at a time, on its thread; broken invariants
// of the op log stop the calculation.

#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/diff_calc/list_diff_calc.h"
#include "kivo-internal/richtext/style_op.h"
#include "kivo-internal/richtext/text_delta_rope.h"
#include "kivo-internal/richtext/tracker.h"
#include "kivo-internal/state/richtext_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kivo {

// Gives the chunks of text container `idx` whose ids lie in `span` (all
// below the peer's shallow root) as the shallow-root state holds them: text
// chunks cut to the span and style anchors, each with its first id. No
// shallow-root state or no such container gives none.
using ShallowTextResolver = std::function<std::vector<std::pair<ID, RichtextStateChunk>>(
    const OpLog& oplog, ContainerIdx idx, const IdSpan& span)>;

class RichtextDiffCalculator final : public ContainerDiffCalculator {
public:
    explicit RichtextDiffCalculator(ContainerIdx idx, ShallowTextResolver shallow = {})
        : idx_(idx), shallow_(std::move(shallow)) {}

    void start_tracking(const OpLog& oplog, const VersionVector& vv, DiffCalcMode mode) override;
    void apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) override;
    // Reported with mode Linear for a diff built in the linear state, else
    // Checkout.
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                   const RegisterNewContainer& on_new_container) override;
    void finish_this_round() override;

    [[nodiscard]] bool is_linear() const { return std::holds_alternative<Linear>(state_); }
    // The tracking state's tracker and style count; stops in the linear state.
    [[nodiscard]] const Tracker& tracker() const;
    [[nodiscard]] std::size_t style_count() const;
    [[nodiscard]] const VersionVector& start_vv() const;

private:
    struct StyleEntry {
        StyleOp style;
        std::uint32_t end = 0; // the end position its style start gave
    };
    struct Tracking {
        std::vector<StyleEntry> styles;
        Tracker tracker;
        VersionVector start_vv;
    };
    struct Linear {
        RichtextChunkDeltaRope delta;
        std::optional<std::pair<SharedStyleOp, std::uint32_t>> last_style_start;
    };

    void apply_tracking(Tracking& t, const OpLog& oplog, const RichOp& op, const VersionVector* vv);
    void apply_linear(Linear& l, const OpLog& oplog, const RichOp& op);
    [[nodiscard]] RichtextChunkDeltaRope tracking_delta(Tracking& t, const OpLog& oplog,
                                                        const VersionVector& from, const VersionVector& to);
    void push_unknown_run(RichtextChunkDeltaRope& delta, const OpLog& oplog, PeerID peer, Counter counter,
                          std::uint32_t len) const;

    ContainerIdx idx_;
    ShallowTextResolver shallow_;
    std::variant<Tracking, Linear> state_;
};

[[nodiscard]] std::unique_ptr<ContainerDiffCalculator>
make_richtext_diff_calculator(ContainerIdx idx, ShallowTextResolver shallow = {});

} // namespace kivo
