#include "VornCore/Canvas/Input/CanvasInputMachine.h"

#include <cmath>
#include <limits>

namespace vorn::CanvasInputMachine {

namespace E = CanvasInputEffects;
using Ev = CanvasInputEvent;
using HT = CanvasInputHitTarget;
using S = CanvasInputState;

namespace {

Output unchanged(const CanvasInputState& s) {
    return Output(s, {});
}
Output idleOutput(std::vector<CanvasInputEffect> effects = {}) {
    return Output(S::idle(), std::move(effects));
}

std::optional<Output> reducePanning(const CanvasInputEvent& e) {
    if (e.is<Ev::FingerEnded>() || e.is<Ev::PointerEnded>() || e.is<Ev::FingerCancelled>() ||
        e.is<Ev::MiddlePointerEnded>())
        return idleOutput();
    if (e.is<Ev::PinchBegan>())
        return Output(S::zooming(), {});
    return std::nullopt;
}

std::optional<Output> reduceObjectDrag(const CanvasInputEvent& e) {
    if (e.is<Ev::FingerEnded>() || e.is<Ev::PointerEnded>() || e.is<Ev::FingerCancelled>())
        return idleOutput();
    if (e.is<Ev::PinchBegan>())
        return Output(S::zooming(), {});
    return std::nullopt;
}

std::optional<Output> reduceResizing(const CanvasInputResizeTarget& target, const CanvasInputEvent& e) {
    if (e.is<Ev::PencilBegan>() || e.is<Ev::PencilCancelled>())
        return Output(S::resizing(target), {});
    if (e.is<Ev::FingerEnded>() || e.is<Ev::PointerEnded>() || e.is<Ev::FingerCancelled>())
        return idleOutput();
    return std::nullopt;
}

std::optional<Output> reduceMarquee(const MarqueeState& m, const CanvasInputEvent& e) {
    if (auto mv = e.as<Ev::PointerMoved>())
        return Output(S::marqueeSelect(MarqueeState{m.anchorWorld, mv->worldLocation}), {});
    if (auto end = e.as<Ev::PointerEnded>())
        return idleOutput({E::commitMarqueeSelection(rectSpanning(m.anchorWorld, end->worldLocation))});
    return std::nullopt;
}

std::optional<Output> reduceSuppressed(const CanvasInputEvent& e) {
    if (e.is<Ev::PencilEnded>() || e.is<Ev::PencilCancelled>())
        return idleOutput();
    if (auto f = e.as<Ev::FingerBegan>())
        return Output(S::interactionPending(PendingInteraction{PrimaryInputSource::finger, f->worldLocation,
                                                               f->hitTarget, false}),
                      {});
    return std::nullopt;
}

Output pencilBeganFallback(const Ev::PencilBegan& p, const CanvasInputContext& context) {
    if (p.isInsideSelectionBag)
        return Output(S::objectDrag(DragTarget::selectedInk()), {});
    const HT& t = p.hitTarget;
    if (context.selectionContains(t) && (t.is<HT::AnnotationAnchor>() || t.is<HT::Mark>()))
        return selectionDragOutput(t, context);
    if (auto m = t.as<HT::Mark>(); m && context.selectedMarkID == m->id)
        return dragOutput(t, context);
    Output r = pencilBeganOutput(context, p.worldLocation);
    if (context.hasSelectionBag)
        r.effects.insert(r.effects.begin(), E::clearSelection());
    return r;
}

} // namespace

Output reduce(const CanvasInputState& state, const CanvasInputEvent& event,
              const CanvasInputContext& context) {
    if (auto out = reduceForState(state, event, context))
        return std::move(*out);
    return reduceGlobalEvent(state, event, context);
}

std::optional<Output> reduceForState(const CanvasInputState& state, const CanvasInputEvent& event,
                                     const CanvasInputContext& context) {
    if (state.is<S::Idle>())
        return reduceIdle(event, context);
    if (auto p = state.as<S::InteractionPending>())
        return reduceInteractionPending(p->pending, event, context);
    if (auto d = state.as<S::Drawing>())
        return reduceDrawing(d->substate, event);
    if (auto r = state.as<S::RectangleCreation>())
        return reduceRectangleCreation(r->creation, event);
    if (auto m = state.as<S::ModifierActive>())
        return reduceModifierActive(m->substate, event);
    if (state.is<S::ExternalDrop>())
        return reduceExternalDrop(event);
    if (state.is<S::Panning>())
        return reducePanning(event);
    if (state.is<S::ObjectDrag>())
        return reduceObjectDrag(event);
    if (auto r = state.as<S::Resizing>())
        return reduceResizing(r->target, event);
    if (auto m = state.as<S::MarqueeSelect>())
        return reduceMarquee(m->marquee, event);
    if (state.is<S::GestureCommitting>()) {
        if (event.is<Ev::GestureCommitCompleted>())
            return idleOutput();
        return std::nullopt;
    }
    if (state.is<S::Zooming>()) {
        if (event.is<Ev::PinchEnded>())
            return idleOutput();
        return std::nullopt;
    }
    if (state.is<S::PencilSuppressedAfterModifierCancel>())
        return reduceSuppressed(event);
    return std::nullopt;
}

Output reduceGlobalEvent(const CanvasInputState& state, const CanvasInputEvent& event,
                         const CanvasInputContext& context) {
    if (auto p = event.as<Ev::PencilBegan>())
        return pencilBeganFallback(*p, context);
    if (auto s = event.as<Ev::SecondaryTapped>()) {
        auto menu = contextMenuOutput(s->hitTarget, s->worldLocation);
        return Output(state, menu ? menu->effects : std::vector<CanvasInputEffect>{});
    }
    if (auto d = event.as<Ev::DropSessionEntered>())
        return Output(S::externalDrop(d->worldLocation), {});
    if (auto l = event.as<Ev::LinkEndpointTextRequested>())
        return idleOutput({E::clearSelection(), E::createTextMarkAtLink(l->linkID)});
    if (event.is<Ev::PencilCancelled>() || event.is<Ev::DropSessionCancelled>() ||
        event.is<Ev::GestureCancelled>())
        return idleOutput();
    return unchanged(state);
}

std::optional<Output> contextMenuOutput(const CanvasInputHitTarget& target, Point worldLocation) {
    using M = CanvasInputContextMenuTarget;
    std::optional<M> menu = std::visit(
        [](const auto& t) -> std::optional<M> {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, HT::AnnotationAnchor>)
                return M::excerpt(t.id);
            else if constexpr (std::is_same_v<T, HT::Node>)
                return M::node(t.id);
            else if constexpr (std::is_same_v<T, HT::Mark>)
                return M::mark(t.id);
            else if constexpr (std::is_same_v<T, HT::DiagramPrimitive> ||
                               std::is_same_v<T, HT::DiagramPrimitiveEndpoint>)
                return M::diagramPrimitive(t.id);
            else if constexpr (std::is_same_v<T, HT::LinkCurve> || std::is_same_v<T, HT::LinkLabel> ||
                               std::is_same_v<T, HT::LinkEndpoint>)
                return M::link(t.id);
            else
                return std::nullopt;
        },
        target.value);
    if (!menu)
        return std::nullopt;
    return idleOutput({E::showContextMenu(*menu, worldLocation)});
}

std::optional<DragTarget> dragTarget(const CanvasInputHitTarget& target, const CanvasInputContext& context) {
    return std::visit(
        [&](const auto& t) -> std::optional<DragTarget> {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, HT::AnnotationAnchor>)
                return DragTarget::annotationAnchor(t.id);
            else if constexpr (std::is_same_v<T, HT::Node>) {
                if (context.selectedNodeIDs.size() >= 2 && context.selectedNodeIDs.contains(t.id))
                    return DragTarget::nodeGroup(context.selectedNodeIDs);
                return DragTarget::node(t.id);
            } else if constexpr (std::is_same_v<T, HT::Mark>)
                return DragTarget::mark(t.id);
            else if constexpr (std::is_same_v<T, HT::DiagramPrimitive>)
                return DragTarget::diagramPrimitive(t.id);
            else if constexpr (std::is_same_v<T, HT::DiagramPrimitiveEndpoint>)
                return DragTarget::diagramPrimitiveEndpoint(t.id, t.isStart);
            else if constexpr (std::is_same_v<T, HT::LinkCurve>)
                return DragTarget::linkCurve(t.id);
            else if constexpr (std::is_same_v<T, HT::LinkLabel>)
                return DragTarget::linkLabel(t.id);
            else if constexpr (std::is_same_v<T, HT::LinkEndpoint>)
                return DragTarget::linkEndpoint(t.id, t.isHead);
            else if constexpr (std::is_same_v<T, HT::SelectedInk>)
                return DragTarget::selectedInk();
            else
                return std::nullopt;
        },
        target.value);
}

Output dragOutput(const CanvasInputHitTarget& target, const CanvasInputContext& context) {
    auto d = dragTarget(target, context);
    if (!d)
        return idleOutput();
    std::vector<CanvasInputEffect> effects;
    if (auto n = target.as<HT::Node>()) {
        if (!context.selectedNodeIDs.contains(n->id) && context.selectedNodeID != n->id)
            effects.push_back(E::selectNode(n->id));
    } else if (auto m = target.as<HT::Mark>()) {
        if (context.selectedMarkID != m->id)
            effects.push_back(E::selectMark(m->id));
    } else if (auto p = target.as<HT::DiagramPrimitive>()) {
        if (context.selectedPrimitiveID != p->id)
            effects.push_back(E::selectPrimitive(p->id));
    } else if (auto pe = target.as<HT::DiagramPrimitiveEndpoint>()) {
        if (context.selectedPrimitiveID != pe->id)
            effects.push_back(E::selectPrimitive(pe->id));
    } else if (auto lc = target.as<HT::LinkCurve>()) {
        if (context.selectedLinkID != lc->id)
            effects.push_back(E::selectLink(lc->id));
    } else if (auto ll = target.as<HT::LinkLabel>()) {
        if (context.selectedLinkID != ll->id)
            effects.push_back(E::selectLink(ll->id));
    } else if (auto le = target.as<HT::LinkEndpoint>()) {
        if (context.selectedLinkID != le->id)
            effects.push_back(E::selectLink(le->id));
    }
    return Output(S::objectDrag(std::move(*d)), std::move(effects));
}

Output selectionDragOutput(const CanvasInputHitTarget& target, const CanvasInputContext& context) {
    if (context.hasSelectedInk || !context.selectedWritingIDs.empty() || target.is<HT::SelectedInk>())
        return Output(S::objectDrag(DragTarget::selectedInk()), {});
    auto nodes = effectiveSelectedNodeIDs(context);
    if (nodes.size() >= 2)
        return Output(S::objectDrag(DragTarget::nodeGroup(std::move(nodes))), {});
    if (nodes.size() == 1)
        return Output(S::objectDrag(DragTarget::node(*nodes.begin())), {});
    return idleOutput();
}

Output pencilBeganOutput(const CanvasInputContext& context, Point worldLocation) {
    switch (context.activeTool) {
    case DrawingTool::pen:
    case DrawingTool::marker:
    case DrawingTool::pencil:
    case DrawingTool::highlighter:
    case DrawingTool::createNode:
        return Output(S::drawing(DrawingSubstate::inkStroke()), {});
    case DrawingTool::cursor:
        if (context.isMacCatalyst)
            return idleOutput();
        return Output(S::drawing(DrawingSubstate::inkStroke()), {});
    case DrawingTool::eraser:
        return Output(S::drawing(DrawingSubstate::erasing()), {});
    case DrawingTool::lasso:
        return Output(S::drawing(DrawingSubstate::lassoStroke({worldLocation})), {});
    case DrawingTool::text:
        if (!context.selectedMarkID)
            return idleOutput({E::clearSelection(), E::createTextMark(worldLocation)});
        return idleOutput({E::clearSelection()});
    case DrawingTool::createGroup:
        if (!context.isMacCatalyst)
            return Output(
                S::rectangleCreation(RectangleCreationState::dragging(
                    RectangleCreationKind::region, DrawingTool::createGroup, worldLocation, worldLocation)),
                {});
        return Output(S::drawing(DrawingSubstate::inkStroke()), {});
    }
    return idleOutput();
}

std::set<QUuid> effectiveSelectedNodeIDs(const CanvasInputContext& context) {
    if (!context.selectedNodeIDs.empty())
        return context.selectedNodeIDs;
    if (context.selectedNodeID)
        return {*context.selectedNodeID};
    return {};
}

std::vector<CanvasInputEffect> openEffects(const CanvasInputHitTarget& target) {
    return std::visit(
        [](const auto& t) -> std::vector<CanvasInputEffect> {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, HT::AnnotationAnchor>)
                return {E::openExcerpt(t.id)};
            else if constexpr (std::is_same_v<T, HT::Node>)
                return {E::openNodeEditor(t.id)};
            else if constexpr (std::is_same_v<T, HT::Mark>)
                return {E::openMark(t.id)};
            else if constexpr (std::is_same_v<T, HT::DiagramPrimitive> ||
                               std::is_same_v<T, HT::DiagramPrimitiveEndpoint>)
                return {E::openPrimitiveInspector(t.id)};
            else if constexpr (std::is_same_v<T, HT::LinkCurve> || std::is_same_v<T, HT::LinkEndpoint>)
                return {E::openLinkInspector(t.id)};
            else if constexpr (std::is_same_v<T, HT::LinkLabel>)
                return {E::openLinkLabelEditor(t.id)};
            else
                return {};
        },
        target.value);
}

std::vector<Point> appendingLassoPoint(Point point, std::vector<Point> path) {
    if (!path.empty() && path.back().x == point.x && path.back().y == point.y)
        return path;
    path.push_back(point);
    return path;
}

bool lassoPathEnclosesArea(const std::vector<Point>& path) {
    if (path.size() < 3)
        return false;
    double sum = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Point& a = path[i];
        const Point& b = path[(i + 1) % path.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::abs(sum) > std::numeric_limits<double>::epsilon();
}

} // namespace vorn::CanvasInputMachine
