// Drags of the pointer and of one finger, the middle-button pan, two-finger
// pan and pinch, the trackpad pinch, the wheel, the long press and the
// resize handles under the pointer.

#include "Vorn/Canvas/CanvasInputView.h"
#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"

#include "VornCore/Canvas/Input/CanvasInputLog.h"
#include "VornCore/Canvas/Input/QtKeyMapping.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <limits>
#include <string>

namespace vorn {

using S = CanvasInputState;
using P = CanvasInputPresentationEvent;

namespace {

Size sizeOf(Point delta) {
    return {delta.x, delta.y};
}

const char* gestureBoolText(bool b) {
    return b ? "true" : "false";
}

} // namespace

// --- The drag recogniser ---------------------------------------------------------------------------

void CanvasInputView::trackDrag(Point location) {
    if (!drag_.isTracking)
        return;
    if (!drag_.hasBegun) {
        if (location.distance(drag_.pressViewport) < dragRecognitionDistance)
            return;
        drag_.hasBegun = true;
        panBegan(location, drag_.kind, drag_.buttonMask);
        return;
    }
    panChanged(location, drag_.kind);
}

void CanvasInputView::cancelDrag() {
    const DragRecognizer contact = drag_;
    drag_ = DragRecognizer{};
    if (!contact.isTracking)
        return;
    if (contact.kind == ContactKind::pencil) {
        pencilContactCancelled();
        return;
    }
    if (contact.hasBegun)
        panCancelled(contact.kind);
    if (CanvasInputGeometry::isMiddleMouseButton(contact.buttonMask))
        return;
    touchDownLocation_.reset();
    isPointerPanActive_ = false;
    coordinator_->gestureCancelled();
}

void CanvasInputView::panBegan(Point location, ContactKind kind, PointerButtonMask recognizerMask) {
    const Point down = touchDownLocation_.value_or(location);
    panLastLocation_ = location;
    const PointerButtonMask mask = recognizerMask.bits != 0 ? recognizerMask : lastReportedButtonMask_;
    const bool middle = CanvasInputGeometry::isMiddleMouseButton(mask);
    CanvasInputLog::hold("pan began recognizer=" + std::to_string(recognizerMask.bits) + " press=" +
                         std::to_string(lastReportedButtonMask_.bits) + " middle=" + gestureBoolText(middle));
    if (middle) {
        isMiddleMousePanActive_ = true;
        coordinator_->middlePointerBegan(world(location));
        return;
    }
    if (auto target = resolveResizeTarget(down)) {
        coordinator_->resizeDragThresholdCrossed(*target);
        if (auto r = coordinator_->state().as<S::Resizing>()) {
            send(P::ResizeBegan{r->target, down});
            return;
        }
    }
    isPointerPanActive_ = true;
    if (kind == ContactKind::finger)
        coordinator_->fingerDragThresholdCrossed(world(location), std::max(1, liveTouchCount_));
    else
        coordinator_->pointerDragThresholdCrossed(world(location));
    if (auto target = objectDragTarget())
        send(P::DragBegan{*target, panLastLocation_});
}

void CanvasInputView::panChanged(Point location, ContactKind kind) {
    const Point delta = location - panLastLocation_;
    panLastLocation_ = location;
    if (isMiddleMousePanActive_) {
        send(P::ViewportPan{sizeOf(delta)});
        return;
    }
    if (auto r = coordinator_->state().as<S::Resizing>()) {
        send(P::ResizeChanged{r->target, delta, location});
        return;
    }
    const bool finger = kind == ContactKind::finger;
    if (coordinator_->state().is<S::Idle>()) {
        CanvasInputLog::hold("pan moved with no began — rebuilding the contact");
        const Point down = touchDownLocation_.value_or(location);
        if (finger) {
            coordinator_->fingerBegan(world(down), hitTarget(down), std::max(1, liveTouchCount_));
            coordinator_->fingerDragThresholdCrossed(world(location), std::max(1, liveTouchCount_));
        } else {
            coordinator_->pointerBegan(world(down), hitTarget(down));
            coordinator_->pointerDragThresholdCrossed(world(location));
        }
        if (auto target = objectDragTarget())
            send(P::DragBegan{*target, panLastLocation_});
    }
    if (finger)
        coordinator_->fingerMoved(world(location), std::max(1, liveTouchCount_));
    else
        coordinator_->pointerMoved(world(location));
    if (auto target = objectDragTarget())
        send(P::DragChanged{*target, delta, location});
    if (coordinator_->state().is<S::Panning>())
        send(P::ViewportPan{sizeOf(delta)});
}

void CanvasInputView::panEnded(Point location, ContactKind kind) {
    const bool finger = kind == ContactKind::finger;
    if (isMiddleMousePanActive_) {
        isMiddleMousePanActive_ = false;
        lastReportedButtonMask_ = {};
        coordinator_->middlePointerEnded();
        touchDownLocation_.reset();
        return;
    }
    if (auto r = coordinator_->state().as<S::Resizing>()) {
        send(P::ResizeEnded{r->target, location});
        if (finger)
            coordinator_->fingerEnded(world(location), hitTarget(location), true);
        else
            coordinator_->pointerEnded(world(location), hitTarget(location), true);
        touchDownLocation_.reset();
        return;
    }
    const std::optional<DragTarget> dragged = objectDragTarget();
    const Point down = touchDownLocation_.value_or(location);
    const bool exceeds = CanvasInputPolicy::exceedsTapMovementThreshold(
        world(down), world(location), zoomScale(), CanvasInputPolicy::tapMovementThreshold);
    if (finger)
        coordinator_->fingerEnded(world(location), hitTarget(location), exceeds);
    else
        coordinator_->pointerEnded(world(location), hitTarget(location), exceeds);
    if (dragged)
        send(P::DragEnded{*dragged, panLastLocation_});
    touchDownLocation_.reset();
    // isPointerPanActive_ stays set: the contact's own end must not report it again.
}

void CanvasInputView::panCancelled(ContactKind) {
    if (isMiddleMousePanActive_) {
        isMiddleMousePanActive_ = false;
        coordinator_->middlePointerEnded();
        touchDownLocation_.reset();
        return;
    }
    if (auto r = coordinator_->state().as<S::Resizing>()) {
        send(P::ResizeCancelled{r->target});
        coordinator_->gestureCancelled();
        touchDownLocation_.reset();
        return;
    }
    isPointerPanActive_ = false;
    if (auto target = objectDragTarget())
        send(P::DragCancelled{*target});
    coordinator_->gestureCancelled();
    touchDownLocation_.reset();
}

// --- Zoom gestures -----------------------------------------------------------------------------------

void CanvasInputView::twoFingerChanged(int touchCount, Point centroid, double scale) {
    if (touchCount != 2) {
        twoFingerAnchorWorld_.reset();
        return;
    }
    if (!twoFingerAnchorWorld_) {
        twoFingerAnchorWorld_ = world(centroid);
        twoFingerStartZoom_ = zoomScale();
        twoFingerStartPinchScale_ = scale;
        if (!isTwoFingerActive_) {
            isTwoFingerActive_ = true;
            beginCanvasPinch();
        }
    }
    const double zoom = scale / std::max(0.0001, twoFingerStartPinchScale_) * twoFingerStartZoom_;
    send(P::ViewportTransform{zoom, centroid, *twoFingerAnchorWorld_});
}

void CanvasInputView::twoFingerEnded() {
    twoFingerAnchorWorld_.reset();
    if (!isTwoFingerActive_)
        return;
    isTwoFingerActive_ = false;
    isCanvasPinchActive_ = false;
    coordinator_->pinchEnded();
    send(P::ViewportZoomEnded{});
}

void CanvasInputView::beginCanvasPinch() {
    isCanvasPinchActive_ = true;
    wheelZoomEndWork_.stop();
    coordinator_->pinchBegan();
    send(P::ViewportZoomBegan{});
}

void CanvasInputView::trackpadPinchBegan(Point location) {
    trackpadPinchAnchorViewport_ = location;
    trackpadPinchAnchorWorld_ = world(location);
    trackpadPinchStartZoom_ = zoomScale();
    trackpadPinchScale_ = 1;
    beginCanvasPinch();
}

void CanvasInputView::trackpadPinchChanged(double scale) {
    if (!trackpadPinchAnchorViewport_ || !trackpadPinchAnchorWorld_)
        return;
    send(P::ViewportTransform{scale * trackpadPinchStartZoom_, *trackpadPinchAnchorViewport_,
                              *trackpadPinchAnchorWorld_});
}

void CanvasInputView::trackpadPinchEnded() {
    if (!trackpadPinchAnchorWorld_)
        return;
    trackpadPinchAnchorWorld_.reset();
    trackpadPinchAnchorViewport_.reset();
    isCanvasPinchActive_ = false;
    coordinator_->pinchEnded();
    send(P::ViewportZoomEnded{});
}

// Trackpad pinches arrive as native zoom gestures carrying the change of
// scale since the previous event; the first one begins the pinch.
void CanvasInputView::handleNativeGesture(QNativeGestureEvent* event) {
    event->accept();
    switch (event->gestureType()) {
    case Qt::ZoomNativeGesture: {
        if (!trackpadPinchAnchorWorld_)
            trackpadPinchBegan(viewportPoint(event->position()));
        const double next = trackpadPinchScale_ * (1 + event->value());
        if (std::isfinite(next) && next > 0)
            trackpadPinchScale_ = next;
        trackpadPinchChanged(trackpadPinchScale_);
        return;
    }
    case Qt::EndNativeGesture:
        trackpadPinchEnded();
        return;
    default:
        return;
    }
}

void CanvasInputView::finishZoomGesture() {
    wheelZoomEndWork_.stop();
    const bool wasPinching = isCanvasPinchActive_;
    isCanvasPinchActive_ = false;
    isTwoFingerActive_ = false;
    twoFingerAnchorWorld_.reset();
    trackpadPinchAnchorWorld_.reset();
    trackpadPinchAnchorViewport_.reset();
    if (wasPinching)
        coordinator_->pinchEnded();
}

// The wheel and two-finger trackpad scrolling: pan, or zoom with the primary
// shortcut modifier (Ctrl). Trackpads report pixels; a wheel notch counts as
// `wheelNotchViewport` points. With a scroll host installed, panning scrolls
// go to it with their phase: a trackpad scroll becomes one of its drags and
// flings on when the fingers lift; a wheel step pans at once. The host
// reports the pan to the runtime. Without one the view sends the pan itself.
void CanvasInputView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const Point delta = !event->pixelDelta().isNull()
                            ? Point{double(event->pixelDelta().x()), double(event->pixelDelta().y())}
                            : Point{event->angleDelta().x() / 120.0 * wheelNotchViewport,
                                    event->angleDelta().y() / 120.0 * wheelNotchViewport};
    const Qt::ScrollPhase phase = event->phase();
    if (phase == Qt::ScrollEnd) {
        if (scrollHost_ && isHostScrollActive_)
            scrollHost_->handleScroll(Size{delta.x, delta.y}, Qt::ScrollEnd);
        isHostScrollActive_ = false;
        return;
    }
    if (phase == Qt::ScrollBegin && delta == Point{})
        return;
    auto navigation = CanvasInputPolicy::scrollNavigation(delta, keyModifiersFromQt(event->modifiers()));
    if (!navigation)
        return;
    if (auto pan = navigation->as<CanvasScrollNavigation::Pan>()) {
        if (scrollHost_) {
            const bool phased = phase != Qt::NoScrollPhase;
            // A phased scroll whose begin was a zoom or went elsewhere starts its drag here.
            const Qt::ScrollPhase forwarded = phased && !isHostScrollActive_ ? Qt::ScrollBegin : phase;
            isHostScrollActive_ = phased && phase != Qt::ScrollMomentum;
            scrollHost_->handleScroll(pan->deltaViewport, forwarded);
            return;
        }
        send(P::ViewportPan{pan->deltaViewport});
        return;
    }
    if (auto zoom = navigation->as<CanvasScrollNavigation::Zoom>()) {
        const Point location = viewportPoint(event->position());
        noteWheelZoom();
        send(P::ViewportTransform{zoomScale() * zoom->factor, location, world(location)});
    }
}

void CanvasInputView::setScrollPhysicsHost(CanvasScrollPhysicsHost* host) {
    scrollHost_ = host;
    isHostScrollActive_ = false;
}

CanvasScrollPhysicsHost* CanvasInputView::scrollPhysicsHost() const {
    return scrollHost_.data();
}

void CanvasInputView::noteWheelZoom() {
    if (isCanvasPinchActive_)
        return;
    if (!wheelZoomEndWork_.isActive())
        send(P::ViewportZoomBegan{});
    wheelZoomEndWork_.start();
}

void CanvasInputView::longPressFired() {
    if (!longPress_)
        return;
    const Point at = longPress_->currentViewport;
    longPress_.reset();
    coordinator_->contextMenuRequested(hitTarget(at), world(at));
}

// --- Resize handles ----------------------------------------------------------------------------------

std::optional<CanvasInputResizeTarget> CanvasInputView::resolveResizeTarget(Point at) const {
    using H = CanvasInputResizeHandle;
    if (selectedWritingIDForResize) {
        auto it = std::find_if(writingFrames.begin(), writingFrames.end(),
                               [&](const auto& e) { return e.id == *selectedWritingIDForResize; });
        if (it != writingFrames.end()) {
            std::optional<H> best;
            double bestDistance = std::numeric_limits<double>::infinity();
            for (const auto& zone : CanvasInputGeometry::resizeAnchorZones(it->frame, 22)) {
                if (zone.handle == H::top || zone.handle == H::bottom || !zone.rect.contains(at))
                    continue;
                const double d = zone.rect.center().distance(at);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = zone.handle;
                }
            }
            if (best)
                return CanvasInputResizeTarget::writing(it->id, *best);
        }
    }
    if (auto node = nodeResizeTarget(at))
        return node;
    if (auto primitive = diagramPrimitiveResizeTarget(at))
        return primitive;
    return std::nullopt;
}

std::optional<CanvasInputResizeTarget> CanvasInputView::nodeResizeTarget(Point at) const {
    for (auto it = symbolNodeResizeFrames.rbegin(); it != symbolNodeResizeFrames.rend(); ++it) {
        if (!selectedNodeIDsForResize.contains(it->id))
            continue;
        std::optional<CanvasInputGeometry::SymbolResizeHandle> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const auto& handle : CanvasInputGeometry::symbolResizeHandles(it->block, it->icon, it->title)) {
            if (std::abs(handle.center.x - at.x) > 9 || std::abs(handle.center.y - at.y) > 9)
                continue;
            const double d = handle.center.distance(at);
            if (d < bestDistance) {
                bestDistance = d;
                best = handle;
            }
        }
        if (best)
            return CanvasInputResizeTarget::node(it->id, best->handle, best->part);
    }
    std::vector<CanvasInputGeometry::FrameEntry> rest;
    rest.reserve(nodeFrames.size());
    for (const auto& entry : nodeFrames) {
        const bool isSymbol = std::any_of(symbolNodeResizeFrames.begin(), symbolNodeResizeFrames.end(),
                                          [&](const auto& s) { return s.id == entry.id; });
        if (!isSymbol)
            rest.push_back(entry);
    }
    if (auto hit = CanvasInputGeometry::resizeTarget(at, rest, selectedNodeIDsForResize, 18))
        return CanvasInputResizeTarget::node(hit->id, hit->handle, NodeResizePart::block);
    return std::nullopt;
}

std::optional<CanvasInputResizeTarget> CanvasInputView::diagramPrimitiveResizeTarget(Point at) const {
    if (!selectedDiagramPrimitiveIDForResize)
        return std::nullopt;
    auto it = std::find_if(diagramPrimitiveFrames.begin(), diagramPrimitiveFrames.end(),
                           [&](const auto& e) { return e.id == *selectedDiagramPrimitiveIDForResize; });
    if (it == diagramPrimitiveFrames.end())
        return std::nullopt;
    for (const auto& zone : CanvasInputGeometry::resizeAnchorZones(it->frame, 22))
        if (zone.rect.contains(at))
            return CanvasInputResizeTarget::diagramPrimitive(it->id, zone.handle);
    return std::nullopt;
}

} // namespace vorn
