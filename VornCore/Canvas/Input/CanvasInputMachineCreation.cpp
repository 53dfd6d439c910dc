#include "VornCore/Canvas/Input/CanvasInputMachine.h"

// Rectangle creation, the finger-held modifier lasso and external file drops.

namespace vorn::CanvasInputMachine {

namespace E = CanvasInputEffects;
using Ev = CanvasInputEvent;
using HT = CanvasInputHitTarget;
using RC = RectangleCreationState;
using MS = ModifierSubstate;
using S = CanvasInputState;

namespace {

CanvasInputEffect creationEffect(RectangleCreationKind kind, Rect r) {
    return kind == RectangleCreationKind::node ? E::createNodeFromRect(r) : E::createRegionFromRect(r);
}

Output draggingFrom(const RC::Armed& a, Point w) {
    return Output(S::rectangleCreation(RC::dragging(a.kind, a.previousTool, w, w)), {});
}

std::optional<Output> reduceArmed(const RC::Armed& a, const CanvasInputEvent& event) {
    if (auto p = event.as<Ev::PencilBegan>())
        return draggingFrom(a, p->worldLocation);
    if (auto f = event.as<Ev::FingerBegan>()) {
        if (f->hitTarget.is<HT::Background>())
            return draggingFrom(a, f->worldLocation);
        return std::nullopt;
    }
    if (auto p = event.as<Ev::PointerBegan>()) {
        if (p->hitTarget.is<HT::Background>())
            return draggingFrom(a, p->worldLocation);
        return std::nullopt;
    }
    std::optional<Point> tapEnd;
    if (auto f = event.as<Ev::FingerEnded>(); f && !f->wasDrag)
        tapEnd = f->worldLocation;
    if (auto p = event.as<Ev::PointerEnded>(); p && !p->wasDrag)
        tapEnd = p->worldLocation;
    if (tapEnd) {
        if (a.kind != RectangleCreationKind::node)
            return std::nullopt;
        return Output(S::idle(),
                      {E::createNodeFromRect(Rect{*tapEnd, Size{0, 0}}), E::restoreTool(a.previousTool)});
    }
    if (auto r = event.as<Ev::ResizeDragThresholdCrossed>())
        return Output(S::resizing(r->target), {E::restoreTool(a.previousTool)});
    if (event.is<Ev::PencilCancelled>() || event.is<Ev::GestureCancelled>())
        return Output(S::idle(), {E::restoreTool(a.previousTool)});
    return std::nullopt;
}

std::optional<Output> reduceDragging(const RC::Dragging& d, const CanvasInputEvent& event) {
    std::optional<Point> moved;
    if (auto m = event.as<Ev::PencilMoved>())
        moved = m->worldLocation;
    if (auto m = event.as<Ev::FingerDragThresholdCrossed>())
        moved = m->worldLocation;
    if (auto m = event.as<Ev::FingerMoved>())
        moved = m->worldLocation;
    if (auto m = event.as<Ev::PointerMoved>())
        moved = m->worldLocation;
    if (moved)
        return Output(S::rectangleCreation(RC::dragging(d.kind, d.previousTool, d.anchorWorld, *moved)), {});

    auto finish = [&](Point end) {
        return Output(S::idle(), {creationEffect(d.kind, rectSpanning(d.anchorWorld, end)),
                                  E::restoreTool(d.previousTool)});
    };
    if (event.is<Ev::PencilEnded>())
        return finish(d.currentWorld);
    if (auto f = event.as<Ev::FingerEnded>())
        return finish(f->worldLocation);
    if (auto p = event.as<Ev::PointerEnded>())
        return finish(p->worldLocation);
    if (event.is<Ev::PencilCancelled>() || event.is<Ev::GestureCancelled>())
        return Output(S::idle(), {E::restoreTool(d.previousTool)});
    return std::nullopt;
}

} // namespace

std::optional<Output> reduceRectangleCreation(const RectangleCreationState& creation,
                                              const CanvasInputEvent& event) {
    if (auto a = creation.as<RC::Armed>())
        return reduceArmed(*a, event);
    return reduceDragging(*creation.as<RC::Dragging>(), event);
}

std::optional<Output> reduceModifierActive(const ModifierSubstate& substate, const CanvasInputEvent& event) {
    const MS::PencilLasso* lasso = substate.as<MS::PencilLasso>();
    const S same = S::modifierActive(substate);

    if (auto p = event.as<Ev::PencilBegan>()) {
        if (lasso)
            return std::nullopt;
        return Output(S::modifierActive(MS::pencilLasso({p->worldLocation})), {});
    }
    if (auto m = event.as<Ev::PencilMoved>()) {
        if (!lasso)
            return std::nullopt;
        return Output(
            S::modifierActive(MS::pencilLasso(appendingLassoPoint(m->worldLocation, lasso->pathWorld))), {});
    }
    if (event.is<Ev::PencilEnded>()) {
        if (!lasso)
            return std::nullopt;
        std::vector<CanvasInputEffect> effects;
        if (lassoPathEnclosesArea(lasso->pathWorld))
            effects.push_back(E::commitLassoSelection(lasso->pathWorld));
        return Output(S::modifierActive(MS::held()), std::move(effects));
    }
    if (event.is<Ev::PencilCancelled>()) {
        if (!lasso)
            return std::nullopt;
        return Output(S::modifierActive(MS::held()), {});
    }
    if (event.is<Ev::FingerDragThresholdCrossed>() || event.is<Ev::FingerMoved>())
        return Output(same, {});
    if (event.is<Ev::FingerEnded>())
        return Output(lasso ? S::pencilSuppressedAfterModifierCancel() : S::idle(), {});
    if (event.is<Ev::FingerCancelled>())
        return Output(S::idle(), {});
    if (event.is<Ev::PinchBegan>())
        return Output(S::zooming(), {});
    return std::nullopt;
}

std::optional<Output> reduceExternalDrop(const CanvasInputEvent& event) {
    if (auto m = event.as<Ev::DropSessionMoved>())
        return Output(S::externalDrop(m->worldLocation), {});
    if (auto d = event.as<Ev::DropSessionEnded>())
        return Output(S::idle(), {E::createNodeFromFile(d->fileURL, d->worldLocation)});
    if (event.is<Ev::PencilBegan>() || event.is<Ev::DropSessionEntered>())
        return std::nullopt;
    return Output(S::idle(), {});
}

} // namespace vorn::CanvasInputMachine
