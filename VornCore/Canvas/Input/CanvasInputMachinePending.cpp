#include "VornCore/Canvas/Input/CanvasInputMachine.h"
#include "VornCore/Canvas/Input/CanvasInputPolicy.h"

namespace vorn::CanvasInputMachine {

namespace E = CanvasInputEffects;
using Ev = CanvasInputEvent;
using HT = CanvasInputHitTarget;
using S = CanvasInputState;

namespace {

// `fingerCount` is absent when the decision closes a `fingerEnded`, which
// carries no count: the multi-finger rule is then left out.
Output fingerDragDecision(const PendingInteraction& p, std::optional<int> fingerCount,
                          const CanvasInputContext& context) {
    if (context.isSpaceHeld)
        return Output(S::panning(p.anchorWorld), {});
    if (context.selectionContains(p.hitTarget))
        return selectionDragOutput(p.hitTarget, context);
    if (fingerCount && *fingerCount > 1)
        return Output(S::panning(p.anchorWorld), {});
    if (p.hitTarget.is<HT::Background>())
        return Output(S::panning(p.anchorWorld), {});
    return dragOutput(p.hitTarget, context);
}

Output pointerDragDecision(const PendingInteraction& p, Point current, const CanvasInputContext& context) {
    if (context.isSpaceHeld)
        return Output(S::panning(p.anchorWorld), {});
    if (context.selectionContains(p.hitTarget))
        return selectionDragOutput(p.hitTarget, context);
    if (p.hitTarget.is<HT::Background>() && context.activeTool == DrawingTool::cursor)
        return Output(S::marqueeSelect(MarqueeState{p.anchorWorld, current}), {});
    if (p.hitTarget.is<HT::Background>() && context.activeTool == DrawingTool::text)
        return Output(S::panning(p.anchorWorld), {});
    return dragOutput(p.hitTarget, context);
}

} // namespace

std::optional<Output> reduceInteractionPending(const PendingInteraction& p, const CanvasInputEvent& event,
                                               const CanvasInputContext& context) {
    const bool finger = p.source == PrimaryInputSource::finger;
    const bool pointer = p.source == PrimaryInputSource::pointer;

    if (auto f = event.as<Ev::FingerDragThresholdCrossed>()) {
        if (!finger)
            return std::nullopt;
        return fingerDragDecision(p, f->fingerCount, context);
    }
    if (auto d = event.as<Ev::PointerDragThresholdCrossed>()) {
        if (!pointer)
            return std::nullopt;
        return pointerDragDecision(p, d->worldLocation, context);
    }
    if (auto f = event.as<Ev::FingerEnded>()) {
        if (!finger)
            return std::nullopt;
        if (!f->wasDrag)
            return tapOutput(p.hitTarget, p.dismissesMarkSelection, context, f->worldLocation);
        return finishedDragOutput(fingerDragDecision(p, std::nullopt, context), f->worldLocation);
    }
    if (auto e = event.as<Ev::PointerEnded>()) {
        if (!pointer)
            return std::nullopt;
        if (!e->wasDrag)
            return tapOutput(p.hitTarget, p.dismissesMarkSelection, context, e->worldLocation);
        return finishedDragOutput(pointerDragDecision(p, e->worldLocation, context), e->worldLocation);
    }
    if (auto d = event.as<Ev::FingerDoubleTapped>()) {
        if (!finger)
            return std::nullopt;
        return Output(S::idle(), openEffects(d->hitTarget));
    }
    if (auto d = event.as<Ev::PointerDoubleClicked>()) {
        if (!pointer)
            return std::nullopt;
        return Output(S::idle(), openEffects(d->hitTarget));
    }
    if (auto c = event.as<Ev::ContextMenuRequested>()) {
        if (!finger)
            return std::nullopt;
        return contextMenuOutput(c->hitTarget, c->worldLocation);
    }
    if (auto h = event.as<Ev::FingerHoldFired>()) {
        if (!finger || context.isMacCatalyst || !p.hitTarget.is<HT::Background>())
            return std::nullopt;
        if (CanvasInputPolicy::holdEscapesThreshold(p.anchorWorld, h->worldLocation, h->zoomScale))
            return Output(S::interactionPending(p), {});
        return Output(S::modifierActive(ModifierSubstate::held()), {});
    }
    if (auto r = event.as<Ev::ResizeDragThresholdCrossed>())
        return Output(S::resizing(r->target), {});
    if (auto m = event.as<Ev::MiddlePointerBegan>())
        return Output(S::panning(m->worldLocation), {});
    if (event.is<Ev::FingerCancelled>())
        return Output(S::idle(), {});
    if (event.is<Ev::PinchBegan>())
        return Output(S::zooming(), {});
    return std::nullopt;
}

Output tapOutput(const CanvasInputHitTarget& target, bool dismissesMarkSelection,
                 const CanvasInputContext& context, Point worldLocation) {
    if (context.dismissesNoteEditorOnCanvasTap)
        return Output(S::idle(), {E::dismissNoteEditor(), E::clearSelection()});
    std::vector<CanvasInputEffect> effects;
    if (auto n = target.as<HT::Node>()) {
        if (context.selectedNodeID == n->id && context.selectedNodeIDs.empty())
            effects.push_back(E::openNodeEditor(n->id));
        else
            effects.push_back(E::selectNode(n->id));
    } else if (auto m = target.as<HT::Mark>()) {
        effects.push_back(context.selectedMarkID == m->id ? E::openMark(m->id) : E::selectMark(m->id));
    } else if (auto p = target.as<HT::DiagramPrimitive>()) {
        effects.push_back(E::selectPrimitive(p->id));
    } else if (auto pe = target.as<HT::DiagramPrimitiveEndpoint>()) {
        effects.push_back(E::selectPrimitive(pe->id));
    } else if (auto lc = target.as<HT::LinkCurve>()) {
        effects.push_back(context.selectedLinkID == lc->id ? E::openLinkInspector(lc->id)
                                                           : E::selectLink(lc->id));
    } else if (auto le = target.as<HT::LinkEndpoint>()) {
        effects.push_back(context.selectedLinkID == le->id ? E::openLinkInspector(le->id)
                                                           : E::selectLink(le->id));
    } else if (auto ll = target.as<HT::LinkLabel>()) {
        effects.push_back(E::selectLink(ll->id));
    } else if (target.is<HT::Background>()) {
        effects.push_back(E::clearSelection());
        if (!dismissesMarkSelection && !context.selectedMarkID && context.activeTool == DrawingTool::text)
            effects.push_back(E::createTextMark(worldLocation));
    }
    return Output(S::idle(), std::move(effects));
}

Output finishedDragOutput(const Output& dragDecision, Point worldLocation) {
    std::vector<CanvasInputEffect> effects = dragDecision.effects;
    if (auto m = dragDecision.state.as<S::MarqueeSelect>())
        effects.push_back(E::commitMarqueeSelection(rectSpanning(m->marquee.anchorWorld, worldLocation)));
    return Output(S::idle(), std::move(effects));
}

} // namespace vorn::CanvasInputMachine
