#include "VornCore/Canvas/Input/CanvasInputMachine.h"

namespace vorn::CanvasInputMachine {

namespace E = CanvasInputEffects;
using Ev = CanvasInputEvent;
using D = DrawingSubstate;
using G = GestureResult;
using S = CanvasInputState;

namespace {

Output drawingOutput(DrawingSubstate s) {
    return Output(S::drawing(std::move(s)), {});
}

// A line recognised only when an ink stroke ends has no armed colour.
constexpr const char* unarmedLineColorHex = "#000000";

std::optional<Output> pencilEndedOutput(const DrawingSubstate& substate, const GestureResult& gesture) {
    if (auto l = substate.as<D::LassoStroke>()) {
        if (lassoPathEnclosesArea(l->pathWorld))
            return Output(S::idle(), {E::commitLassoSelection(l->pathWorld)});
        return Output(S::idle(), {});
    }
    if (substate.as<D::Erasing>())
        return Output(S::idle(), {});
    if (auto c = substate.as<D::CircleHeld>())
        return Output(S::gestureCommitting(G::circle(c->circle.boundsWorld)),
                      {E::discardInkStroke(), E::createNodeFromCircle(c->circle)});
    if (auto l = substate.as<D::LineCandidate>())
        return Output(S::gestureCommitting(G::line(l->line.startWorld, l->line.endWorld)),
                      {E::discardInkStroke(), E::createLineFromHold(l->line)});

    // inkStroke: the recognised gesture decides.
    if (auto ink = gesture.as<G::Ink>())
        return Output(S::idle(), {E::commitInkStroke(ink->strokeID)});
    if (auto link = gesture.as<G::Link>())
        return Output(S::gestureCommitting(gesture),
                      {E::createLinkFromGesture(link->sourceNodeID, link->targetNodeID)});
    if (auto line = gesture.as<G::Line>())
        return Output(S::gestureCommitting(gesture),
                      {E::discardInkStroke(), E::createLineFromHold(ArmedLine{
                                                  line->startWorld, line->endWorld, unarmedLineColorHex})});
    if (auto circle = gesture.as<G::Circle>())
        return Output(
            S::gestureCommitting(gesture),
            {E::discardInkStroke(), E::createNodeFromCircle(ArmedCircle{circle->boundsWorld, {}, true, 0})});
    return std::nullopt;
}

} // namespace

std::optional<Output> reduceDrawing(const DrawingSubstate& substate, const CanvasInputEvent& event) {
    const bool ink = substate.as<D::InkStroke>() != nullptr;
    const bool held = substate.as<D::CircleHeld>() != nullptr;
    const bool line = substate.as<D::LineCandidate>() != nullptr;

    if (auto m = event.as<Ev::PencilMoved>()) {
        if (auto l = substate.as<D::LassoStroke>())
            return drawingOutput(D::lassoStroke(appendingLassoPoint(m->worldLocation, l->pathWorld)));
        return std::nullopt;
    }
    if (auto c = event.as<Ev::PencilCircleHoldDetected>()) {
        if (ink || held || line)
            return drawingOutput(D::circleHeld(c->circle));
        return std::nullopt;
    }
    if (event.is<Ev::PencilCircleHoldReleased>()) {
        if (held)
            return drawingOutput(D::inkStroke());
        return std::nullopt;
    }
    if (auto l = event.as<Ev::PencilLineCandidateChanged>()) {
        if (!ink && !line)
            return std::nullopt;
        if (l->line)
            return drawingOutput(D::lineCandidate(*l->line));
        return drawingOutput(D::inkStroke());
    }
    if (auto e = event.as<Ev::PencilEnded>())
        return pencilEndedOutput(substate, e->gesture);
    return std::nullopt;
}

} // namespace vorn::CanvasInputMachine
