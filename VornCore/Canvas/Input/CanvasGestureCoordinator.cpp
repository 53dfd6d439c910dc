#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"

#include "VornCore/Canvas/Input/CanvasInputLog.h"
#include "VornCore/Canvas/Input/CanvasInputMachine.h"

namespace vorn {

namespace Ev = CanvasInputEvents;
using S = CanvasInputState;

namespace {

std::optional<RectangleCreationKind> creationKind(const CanvasInputState& s) {
    if (auto r = s.as<S::RectangleCreation>())
        return r->creation.kind();
    return std::nullopt;
}

} // namespace

CanvasGestureCoordinator::CanvasGestureCoordinator(ContextProvider contextProvider)
    : contextProvider_(std::move(contextProvider)) {}

CanvasGestureCoordinator::CanvasGestureCoordinator(const CanvasInputContext& context)
    : contextProvider_([context] { return context; }) {}

CanvasInputContext CanvasGestureCoordinator::context() const {
    CanvasInputContext c = contextProvider_();
    if (!c.isSpaceHeld)
        c.isSpaceHeld = isSpaceHeld;
    if (activeToolOverride)
        c.activeTool = *activeToolOverride;
    return c;
}

CanvasInputOverlay CanvasGestureCoordinator::overlay() const {
    return CanvasInputOverlay::from(state_);
}

std::vector<Point> CanvasGestureCoordinator::lassoPath() const {
    if (auto m = state_.as<S::ModifierActive>())
        if (auto l = m->substate.as<ModifierSubstate::PencilLasso>())
            return l->pathWorld;
    if (auto d = state_.as<S::Drawing>())
        if (auto l = d->substate.as<DrawingSubstate::LassoStroke>())
            return l->pathWorld;
    return {};
}

void CanvasGestureCoordinator::send(const CanvasInputEvent& event) {
    CanvasInputLog::measuring(CanvasInputLog::PerfPhase::reduce, [&] { handle(event); });
}

void CanvasGestureCoordinator::handle(const CanvasInputEvent& event) {
    const CanvasInputState previous = state_;
    const CanvasInputContext ctx = context();
    const CanvasInputMachine::Output out = CanvasInputMachine::reduce(previous, event, ctx);

    const bool wasActive = previous.is<S::ModifierActive>();
    const CanvasInputOverlay previousOverlay = CanvasInputOverlay::from(previous);
    const auto previousKind = creationKind(previous);

    CanvasInputLog::transition(event, previous, out.state, out.effects);
    state_ = out.state;

    // Callbacks may re-enter; work from copies of this event's results.
    const auto kind = creationKind(out.state);
    if (kind != previousKind && onCreationKindChanged)
        onCreationKindChanged(kind);
    const auto newOverlay = CanvasInputOverlay::from(out.state);
    if (newOverlay != previousOverlay && onOverlayChanged)
        onOverlayChanged(newOverlay);
    for (const auto& effect : out.effects)
        if (auto handler = effectHandler)
            handler(effect);

    const bool isActive = out.state.is<S::ModifierActive>();
    if (wasActive && !isActive) {
        CanvasInputLog::hold("disarmed");
        if (onModifierDisarmed)
            onModifierDisarmed();
    } else if (!wasActive && isActive) {
        if (auto hold = event.as<CanvasInputEvent::FingerHoldFired>()) {
            CanvasInputLog::hold("armed at world " + describe(hold->worldLocation));
            if (onModifierArmed)
                onModifierArmed(hold->worldLocation);
        }
    }
}

void CanvasGestureCoordinator::pencilBegan(Point at, float pressure, bool inBag,
                                           const CanvasInputHitTarget& t) {
    send(Ev::pencilBegan(at, pressure, inBag, t));
}
void CanvasGestureCoordinator::pencilMoved(Point to, float pressure) {
    send(Ev::pencilMoved(to, pressure));
}
void CanvasGestureCoordinator::pencilCircleHoldDetected(const ArmedCircle& c) {
    send(Ev::pencilCircleHoldDetected(c));
}
void CanvasGestureCoordinator::pencilCircleHoldReleased() {
    send(Ev::pencilCircleHoldReleased());
}
void CanvasGestureCoordinator::pencilLineCandidateChanged(const std::optional<ArmedLine>& l) {
    send(Ev::pencilLineCandidateChanged(l));
}
void CanvasGestureCoordinator::pencilEnded(const GestureResult& g) {
    send(Ev::pencilEnded(g));
}
void CanvasGestureCoordinator::pencilCancelled() {
    send(Ev::pencilCancelled());
}
void CanvasGestureCoordinator::fingerBegan(Point at, const CanvasInputHitTarget& t, int count) {
    CanvasInputLog::hold("fingerBegan target " + describe(t) + ", fingers " + std::to_string(count));
    send(Ev::fingerBegan(at, t, count));
}
void CanvasGestureCoordinator::fingerDragThresholdCrossed(Point at, int count) {
    send(Ev::fingerDragThresholdCrossed(at, count));
}
void CanvasGestureCoordinator::resizeDragThresholdCrossed(const CanvasInputResizeTarget& t) {
    send(Ev::resizeDragThresholdCrossed(t));
}
void CanvasGestureCoordinator::fingerMoved(Point at, int count) {
    send(Ev::fingerMoved(at, count));
}
void CanvasGestureCoordinator::fingerEnded(Point at, const CanvasInputHitTarget& t, bool exceeds) {
    send(Ev::fingerEnded(at, t, exceeds));
}
void CanvasGestureCoordinator::fingerCancelled() {
    send(Ev::fingerCancelled());
}
void CanvasGestureCoordinator::fingerDoubleTapped(const CanvasInputHitTarget& t) {
    send(Ev::fingerDoubleTapped(t));
}
void CanvasGestureCoordinator::holdTimerFired(Point at, double zoomScale) {
    CanvasInputLog::hold("fired at world " + describe(at) + ", state " + describe(state_));
    send(Ev::fingerHoldFired(at, zoomScale));
}
void CanvasGestureCoordinator::pinchBegan() {
    send(Ev::pinchBegan());
}
void CanvasGestureCoordinator::pinchEnded() {
    send(Ev::pinchEnded());
}
void CanvasGestureCoordinator::pointerBegan(Point at, const CanvasInputHitTarget& t) {
    send(Ev::pointerBegan(at, t));
}
void CanvasGestureCoordinator::pointerDragThresholdCrossed(Point at) {
    send(Ev::pointerDragThresholdCrossed(at));
}
void CanvasGestureCoordinator::pointerMoved(Point to) {
    send(Ev::pointerMoved(to));
}
void CanvasGestureCoordinator::pointerEnded(Point at, const CanvasInputHitTarget& t, bool exceeds) {
    send(Ev::pointerEnded(at, t, exceeds));
}
void CanvasGestureCoordinator::pointerDoubleClicked(const CanvasInputHitTarget& t) {
    send(Ev::pointerDoubleClicked(t));
}
void CanvasGestureCoordinator::secondaryTapped(const CanvasInputHitTarget& t, Point at) {
    send(Ev::secondaryTapped(t, at));
}
void CanvasGestureCoordinator::contextMenuRequested(const CanvasInputHitTarget& t, Point at) {
    send(Ev::contextMenuRequested(t, at));
}
void CanvasGestureCoordinator::middlePointerBegan(Point at) {
    send(Ev::middlePointerBegan(at));
}
void CanvasGestureCoordinator::middlePointerEnded() {
    send(Ev::middlePointerEnded());
}
void CanvasGestureCoordinator::keyDown(MarqueeKeyAction action) {
    if (state_.is<S::RectangleCreation>())
        send(Ev::gestureCancelled());
    send(Ev::keyDown(action));
}
void CanvasGestureCoordinator::dropSessionEntered(Point at) {
    send(Ev::dropSessionEntered(at));
}
void CanvasGestureCoordinator::dropSessionMoved(Point to) {
    send(Ev::dropSessionMoved(to));
}
void CanvasGestureCoordinator::dropSessionEnded(const QUrl& url, Point at) {
    send(Ev::dropSessionEnded(url, at));
}
void CanvasGestureCoordinator::dropSessionCancelled() {
    send(Ev::dropSessionCancelled());
}
void CanvasGestureCoordinator::writeAtLinkRequested(const QUuid& linkID) {
    send(Ev::linkEndpointTextRequested(linkID));
}
void CanvasGestureCoordinator::gestureCancelled() {
    send(Ev::gestureCancelled());
}
void CanvasGestureCoordinator::gestureCommitCompleted() {
    send(Ev::gestureCommitCompleted());
}

} // namespace vorn
