#pragma once

// The pure input state machine of a canvas: (state, event, context) gives the
// next state and the ordered effects to execute. It reads nothing else, keeps
// nothing between calls and never fails: an event that makes no sense leaves
// the state unchanged. First the current state's own transition decides; an
// event it does not handle (an absent Output) goes to the global fallback.

#include "VornCore/Canvas/Input/CanvasInputContext.h"
#include "VornCore/Canvas/Input/CanvasInputEffect.h"
#include "VornCore/Canvas/Input/CanvasInputEvent.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <iosfwd>
#include <optional>
#include <set>
#include <vector>

namespace vorn::CanvasInputMachine {

struct Output {
    CanvasInputState state;
    std::vector<CanvasInputEffect> effects;

    Output() = default;
    Output(CanvasInputState s, std::vector<CanvasInputEffect> e)
        : state(std::move(s)), effects(std::move(e)) {}
    friend bool operator==(const Output&, const Output&) = default;
};

void PrintTo(const Output& o, std::ostream* os);

Output reduce(const CanvasInputState& state, const CanvasInputEvent& event,
              const CanvasInputContext& context);
std::optional<Output> reduceForState(const CanvasInputState& state, const CanvasInputEvent& event,
                                     const CanvasInputContext& context);
Output reduceGlobalEvent(const CanvasInputState& state, const CanvasInputEvent& event,
                         const CanvasInputContext& context);

std::optional<Output> reduceIdle(const CanvasInputEvent& event, const CanvasInputContext& context);
std::optional<Output> reduceInteractionPending(const PendingInteraction& pending,
                                               const CanvasInputEvent& event,
                                               const CanvasInputContext& context);
std::optional<Output> reduceDrawing(const DrawingSubstate& substate, const CanvasInputEvent& event);
std::optional<Output> reduceRectangleCreation(const RectangleCreationState& creation,
                                              const CanvasInputEvent& event);
std::optional<Output> reduceModifierActive(const ModifierSubstate& substate, const CanvasInputEvent& event);
std::optional<Output> reduceExternalDrop(const CanvasInputEvent& event);

// Shared transitions.
std::optional<Output> contextMenuOutput(const CanvasInputHitTarget& target, Point worldLocation);
std::optional<DragTarget> dragTarget(const CanvasInputHitTarget& target, const CanvasInputContext& context);
Output dragOutput(const CanvasInputHitTarget& target, const CanvasInputContext& context);
Output selectionDragOutput(const CanvasInputHitTarget& target, const CanvasInputContext& context);
Output pencilBeganOutput(const CanvasInputContext& context, Point worldLocation);
Output tapOutput(const CanvasInputHitTarget& target, bool dismissesMarkSelection,
                 const CanvasInputContext& context, Point worldLocation);
Output finishedDragOutput(const Output& dragDecision, Point worldLocation);

// The node set treated as selected: the multiple selection, else the single
// selected node, else nothing.
std::set<QUuid> effectiveSelectedNodeIDs(const CanvasInputContext& context);

// What a double tap or double click on the target opens (at most one effect).
std::vector<CanvasInputEffect> openEffects(const CanvasInputHitTarget& target);

// Lasso path rules: no consecutive duplicate points; a lasso selects only
// when its closed polygon has a doubled signed area above the double epsilon.
std::vector<Point> appendingLassoPoint(Point point, std::vector<Point> path);
bool lassoPathEnclosesArea(const std::vector<Point>& path);

} // namespace vorn::CanvasInputMachine
