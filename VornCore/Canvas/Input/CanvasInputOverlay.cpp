#include "VornCore/Canvas/Input/CanvasInputOverlay.h"

#include <ostream>

namespace vorn {

CanvasInputOverlay CanvasInputOverlay::from(const CanvasInputState& state) {
    using S = CanvasInputState;
    if (auto m = state.as<S::MarqueeSelect>())
        return {Marquee{m->marquee.rectWorld()}};
    if (auto r = state.as<S::RectangleCreation>()) {
        if (auto d = r->creation.as<RectangleCreationState::Dragging>())
            return {CreationRect{d->kind, rectWorld(d->anchorWorld, d->currentWorld)}};
        return {None{}};
    }
    if (auto d = state.as<S::Drawing>()) {
        if (auto c = d->substate.as<DrawingSubstate::CircleHeld>())
            return {CircleHeld{c->circle}};
        if (auto l = d->substate.as<DrawingSubstate::LineCandidate>())
            return {Line{l->line}};
    }
    return {None{}};
}

void PrintTo(const CanvasInputOverlay& o, std::ostream* os) {
    if (auto m = o.as<CanvasInputOverlay::Marquee>())
        *os << "marquee" << m->rectWorld;
    else if (auto c = o.as<CanvasInputOverlay::CreationRect>())
        *os << "creationRect(" << caseName(c->kind) << ")" << c->rectWorld;
    else if (o.as<CanvasInputOverlay::CircleHeld>())
        *os << "circleHeld";
    else if (o.as<CanvasInputOverlay::Line>())
        *os << "line";
    else
        *os << "none";
}

} // namespace vorn
