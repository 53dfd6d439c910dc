#include "VornCore/Canvas/Input/CanvasInputMachine.h"

namespace vorn::CanvasInputMachine {

namespace E = CanvasInputEffects;
using Ev = CanvasInputEvent;
using HT = CanvasInputHitTarget;
using S = CanvasInputState;

namespace {

bool pressDismissesMarkSelection(const CanvasInputHitTarget& t, const CanvasInputContext& context) {
    return t.is<HT::Background>() && context.selectedMarkID.has_value();
}

} // namespace

std::optional<Output> reduceIdle(const CanvasInputEvent& event, const CanvasInputContext& context) {
    if (auto f = event.as<Ev::FingerBegan>()) {
        if (context.isSpaceHeld || f->fingerCount >= 2)
            return Output(S::panning(f->worldLocation), {});
        return Output(S::interactionPending(
                          PendingInteraction{PrimaryInputSource::finger, f->worldLocation, f->hitTarget,
                                             pressDismissesMarkSelection(f->hitTarget, context)}),
                      {});
    }
    if (auto p = event.as<Ev::PointerBegan>()) {
        // On the tablet interface the pointer does not start gestures, but the
        // press counts as handled.
        if (!context.isMacCatalyst)
            return Output(S::idle(), {});
        if (context.isSpaceHeld)
            return Output(S::panning(p->worldLocation), {});
        if (p->hitTarget.is<HT::Background>() && context.activeTool != DrawingTool::cursor &&
            context.activeTool != DrawingTool::text)
            return Output(S::panning(p->worldLocation), {});
        return Output(S::interactionPending(
                          PendingInteraction{PrimaryInputSource::pointer, p->worldLocation, p->hitTarget,
                                             pressDismissesMarkSelection(p->hitTarget, context)}),
                      {});
    }
    if (auto m = event.as<Ev::MiddlePointerBegan>())
        return Output(S::panning(m->worldLocation), {});
    if (auto r = event.as<Ev::ResizeDragThresholdCrossed>())
        return Output(S::resizing(r->target), {});
    if (auto d = event.as<Ev::FingerDoubleTapped>())
        return Output(S::idle(), openEffects(d->hitTarget));
    if (auto d = event.as<Ev::PointerDoubleClicked>())
        return Output(S::idle(), openEffects(d->hitTarget));
    if (auto c = event.as<Ev::ContextMenuRequested>())
        return contextMenuOutput(c->hitTarget, c->worldLocation);
    if (auto k = event.as<Ev::KeyDown>()) {
        if (k->action == MarqueeKeyAction::createNode)
            return Output(S::rectangleCreation(
                              RectangleCreationState::armed(RectangleCreationKind::node, context.activeTool)),
                          {});
        auto nodes = effectiveSelectedNodeIDs(context);
        if (nodes.empty())
            return Output(S::rectangleCreation(RectangleCreationState::armed(RectangleCreationKind::region,
                                                                             context.activeTool)),
                          {});
        return Output(S::idle(), {E::createRegionAroundNodes(std::move(nodes))});
    }
    if (event.is<Ev::PinchBegan>())
        return Output(S::zooming(), {});
    return std::nullopt;
}

} // namespace vorn::CanvasInputMachine
