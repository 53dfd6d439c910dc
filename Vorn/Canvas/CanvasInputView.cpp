#include "Vorn/Canvas/CanvasInputView.h"

#include "VornCore/Canvas/Input/CanvasInputLog.h"
#include "VornCore/Canvas/Input/QtKeyMapping.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

namespace vorn {

using S = CanvasInputState;
using P = CanvasInputPresentationEvent;

namespace {

// Type numbers of contacts in the input log: a finger is a direct touch, the
// mouse an indirect pointer.
constexpr int fingerTypeNumber = 0;
constexpr int pencilTypeNumber = 2;
constexpr int pointerTypeNumber = 3;

const char* boolText(bool b) {
    return b ? "true" : "false";
}

bool isSynthesisedMouse(const QMouseEvent* event) {
    if (event->source() != Qt::MouseEventNotSynthesized)
        return true;
    const QPointingDevice* device = event->pointingDevice();
    if (!device)
        return false;
    const auto type = device->type();
    return type == QInputDevice::DeviceType::TouchScreen || type == QInputDevice::DeviceType::Stylus ||
           type == QInputDevice::DeviceType::Airbrush || type == QInputDevice::DeviceType::Puck;
}

// Tilt (degrees from the perpendicular towards +x and +y) as the pen's
// azimuth in the view plane and its altitude above it, both in radians.
std::pair<double, double> azimuthAltitude(double xTiltDegrees, double yTiltDegrees) {
    constexpr double degrees = M_PI / 180;
    const double tx = std::tan(xTiltDegrees * degrees);
    const double ty = std::tan(yTiltDegrees * degrees);
    const double lean = std::hypot(tx, ty);
    const double azimuth = lean > 0 ? std::atan2(ty, tx) : 0;
    return {azimuth, std::atan2(1.0, lean)};
}

// The two drawing states in which a held pen may turn its stroke into a circle.
bool isHoldingInk(const CanvasInputState& state) {
    auto d = state.as<S::Drawing>();
    return d &&
           (d->substate.as<DrawingSubstate::CircleHeld>() || d->substate.as<DrawingSubstate::InkStroke>());
}

} // namespace

CanvasInputHitTarget measuredHitTarget(Point at, const std::function<CanvasInputHitTarget(Point)>& resolve) {
    return CanvasInputLog::measuring(CanvasInputLog::PerfPhase::hitTest, [&] { return resolve(at); });
}

CanvasInputView::CanvasInputView(std::shared_ptr<CanvasGestureCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)),
      circleSamples_(GestureClassifier(GestureConfig{24, 20, 8, 0.65, 0.8, 4.2, 2.5, 40, 20})),
      circleHoldDetector_(circleSamples_), straightLineGesture_(0.25, 60, 0.92, 4, 8) {
    assert(coordinator_);
    measuredResolveHitTarget = [](Point) { return CanvasInputHitTarget::background(); };
    contentPointToWorld = [](Point p) { return p; };
    contentRectToWorld = [](Rect r) { return r; };
    provideZoomScale = [] { return 1.0; };
    provideIsFlowBActive = [] { return false; };
    isInsideSelectionBag = [](Point) { return false; };

    // Transparent: the GL surface below shows through; this widget paints nothing.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setTabletTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    circleHoldWork_.setSingleShot(true);
    circleHoldWork_.setTimerType(Qt::PreciseTimer);
    circleHoldWork_.setInterval(std::chrono::milliseconds(
        static_cast<int>(std::lround(CanvasInputPolicy::circleHoldDuration * 1000))));
    connect(&circleHoldWork_, &QTimer::timeout, this, [this] { circleHoldFired(); });

    wheelZoomEndWork_.setSingleShot(true);
    wheelZoomEndWork_.setTimerType(Qt::PreciseTimer);
    wheelZoomEndWork_.setInterval(
        std::chrono::milliseconds(static_cast<int>(std::lround(wheelZoomEndDelay * 1000))));
    connect(&wheelZoomEndWork_, &QTimer::timeout, this, [this] { send(P::ViewportZoomEnded{}); });

    macHoverPreviewWorkItem_.setSingleShot(true);
    macHoverPreviewWorkItem_.setTimerType(Qt::PreciseTimer);
    macHoverPreviewWorkItem_.setInterval(std::chrono::milliseconds(
        static_cast<int>(std::lround(CanvasInputPolicy::hoverPreviewDelay * 1000))));
    connect(&macHoverPreviewWorkItem_, &QTimer::timeout, this, [this] { hoverPreviewFired(); });

    longPressTimer_.setSingleShot(true);
    longPressTimer_.setTimerType(Qt::PreciseTimer);
    longPressTimer_.setInterval(
        std::chrono::milliseconds(static_cast<int>(std::lround(longPressDuration * 1000))));
    connect(&longPressTimer_, &QTimer::timeout, this, [this] { longPressFired(); });

    installKeyCommands();

    straightLineGesture_.delegate = this;
    straightLineGesture_.isConsumedByOtherGesture = [weak = std::weak_ptr(coordinator_)] {
        auto c = weak.lock();
        if (!c)
            return true;
        auto d = c->state().as<S::Drawing>();
        return d && d->substate.as<DrawingSubstate::CircleHeld>();
    };
    coordinator_->effectHandler = [alive = std::weak_ptr(alive_), this](const CanvasInputEffect& effect) {
        if (!alive.lock())
            return;
        if (auto handler = outputHandler)
            handler(CanvasInputRuntimeOutput::effect(effect));
    };
}

CanvasInputView::~CanvasInputView() {
    straightLineGesture_.delegate = nullptr;
    if (isEraserContact_)
        coordinator_->activeToolOverride.reset();
}

// --- Common output path and conversions ------------------------------------------------------------

void CanvasInputView::send(decltype(CanvasInputPresentationEvent::value) event) {
    if (auto handler = outputHandler)
        handler(CanvasInputRuntimeOutput::presentation(P{std::move(event)}));
}

Point CanvasInputView::viewportPoint(const QPointF& local) const {
    const QPointF p = parentWidget() ? mapToParent(local) : local;
    return {p.x(), p.y()};
}

Point CanvasInputView::world(Point viewport) const {
    return contentPointToWorld(viewport);
}

CanvasInputHitTarget CanvasInputView::hitTarget(Point viewport) const {
    return measuredResolveHitTarget(viewport);
}

double CanvasInputView::zoomScale() const {
    return provideZoomScale();
}

StrokeGeometry::Sample CanvasInputView::makeSample(Point viewport, float pressure,
                                                   std::optional<std::int64_t> tMs,
                                                   std::optional<double> azimuth,
                                                   std::optional<double> altitude) const {
    return {world(viewport), pressure, tMs, azimuth, altitude};
}

std::optional<DragTarget> CanvasInputView::objectDragTarget() const {
    if (auto d = coordinator_->state().as<S::ObjectDrag>())
        return d->target;
    return std::nullopt;
}

void CanvasInputView::becomeFirstResponder() {
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void CanvasInputView::setUserInteractionEnabled(bool enabled) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    setEnabled(enabled);
}

void CanvasInputView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    becomeFirstResponder();
}

void CanvasInputView::straightLineCandidateChanged(const std::optional<ArmedLine>& line) {
    coordinator_->pencilLineCandidateChanged(line);
}

// --- Event dispatch -----------------------------------------------------------------------------------

bool CanvasInputView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        handleTablet(static_cast<QTabletEvent*>(event));
        return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        const QPointingDevice* device = touch->pointingDevice();
        if (device && device->type() != QInputDevice::DeviceType::TouchScreen) {
            // Touchpad fingers arrive as wheel and native gesture events.
            event->ignore();
            return false;
        }
        handleTouch(touch);
        return true;
    }
    case QEvent::KeyPress: {
        // Tab is a canvas key (swap tool), not focus navigation.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return key->isAccepted();
        }
        return QWidget::event(event);
    }
    case QEvent::NativeGesture:
        handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

// --- Raw contacts ---------------------------------------------------------------------------------------

void CanvasInputView::logContactBegan(int typeNumber, int touchCount, std::optional<PointerButtonMask> mask) {
    const bool catalyst = coordinator_->context().isMacCatalyst;
    CanvasInputLog::hold("touchesBegan type=" + std::to_string(typeNumber) +
                         " count=" + std::to_string(touchCount) + " catalyst=" + boolText(catalyst));
    if (mask)
        notePressButtonMask(*mask);
    const long long maskText = mask ? static_cast<long long>(mask->bits) : -1;
    const bool middle = mask && CanvasInputGeometry::isMiddleMouseButton(*mask);
    CanvasInputLog::hold("touchesBegan buttonMask=" + std::to_string(maskText) +
                         " middle=" + boolText(middle));
}

void CanvasInputView::notePressButtonMask(PointerButtonMask mask) {
    if (mask.bits == 0)
        return;
    previousPressButtonMask_ = lastReportedButtonMask_;
    lastReportedButtonMask_ = mask;
}

bool CanvasInputView::isDrawingPointer(Point viewport, PointerButtonMask mask) const {
    const bool drawingEnabled = coordinator_->context().isMouseDrawingEnabled();
    if (!drawingEnabled)
        return false;
    return CanvasInputGeometry::shouldPointerTouchDraw(drawingEnabled, mask, hitTarget(viewport),
                                                       resolveResizeTarget(viewport));
}

void CanvasInputView::pencilContactBegan(Point viewport, const StrokeGeometry::Sample& sample) {
    const bool inside = isInsideSelectionBag(sample.point);
    const CanvasInputHitTarget hit = hitTarget(viewport);
    coordinator_->pencilBegan(sample.point, sample.pressure, inside, hit);

    if (auto target = objectDragTarget()) {
        pencilIsDraggingSelection_ = true;
        panLastLocation_ = viewport;
        send(P::DragBegan{*target, panLastLocation_});
        return;
    }
    pencilIsDraggingSelection_ = false;
    const CanvasInputContext context = coordinator_->context();
    const DrawingTool tool =
        coordinator_->state().is<S::ModifierActive>() ? DrawingTool::lasso : context.activeTool;
    send(P::PencilBegan{sample, tool});

    if (auto d = coordinator_->state().as<S::Drawing>(); d && d->substate.as<DrawingSubstate::InkStroke>()) {
        circleHoldDetector_.begin(sample.point);
        scheduleCircleHold();
    }
    if (tool == DrawingTool::pen)
        straightLineGesture_.handlePenDown(sample.point, context.penColorHex,
                                           !hit.is<CanvasInputHitTarget::Node>());
    else
        straightLineGesture_.reset();
}

void CanvasInputView::pencilContactMoved(Point viewport, const StrokeGeometry::Sample& sample) {
    if (pencilIsDraggingSelection_) {
        const Point delta = viewport - panLastLocation_;
        panLastLocation_ = viewport;
        if (auto target = objectDragTarget())
            send(P::DragChanged{*target, delta, viewport});
        return;
    }
    coordinator_->pencilMoved(sample.point, sample.pressure);
    send(P::PencilMoved{sample});
    trackCircleHold(sample.point);
    straightLineGesture_.handleTouchesMoved(sample.point, zoomScale());
}

void CanvasInputView::pencilContactEnded(Point viewport) {
    if (pencilIsDraggingSelection_) {
        pencilIsDraggingSelection_ = false;
        panLastLocation_ = viewport;
        if (auto target = objectDragTarget())
            send(P::DragEnded{*target, panLastLocation_});
        coordinator_->gestureCancelled();
        return;
    }
    circleHoldWork_.stop();
    circleHoldDetector_.reset();
    coordinator_->pencilEnded(GestureResult::ink("runtime"));
    straightLineGesture_.handlePencilLift();
    send(P::PencilEnded{});
}

void CanvasInputView::pencilContactCancelled() {
    if (pencilIsDraggingSelection_) {
        pencilIsDraggingSelection_ = false;
        if (auto target = objectDragTarget())
            send(P::DragCancelled{*target});
        coordinator_->gestureCancelled();
        return;
    }
    resetPencilRecognizers();
    send(P::PencilCancelled{});
    coordinator_->pencilCancelled();
}

void CanvasInputView::resetPencilRecognizers() {
    circleHoldWork_.stop();
    circleHoldDetector_.reset();
    straightLineGesture_.reset();
}

void CanvasInputView::scheduleCircleHold() {
    circleHoldWork_.start();
}

void CanvasInputView::circleHoldFired() {
    if (!isHoldingInk(coordinator_->state()))
        return;
    if (auto armed = circleHoldDetector_.fit())
        coordinator_->pencilCircleHoldDetected(*armed);
}

void CanvasInputView::trackCircleHold(Point worldPoint) {
    if (!isHoldingInk(coordinator_->state()))
        return;
    if (circleHoldDetector_.append(worldPoint, zoomScale())) {
        coordinator_->pencilCircleHoldReleased();
        scheduleCircleHold();
    }
}

// The pen: its tip is a pencil contact; its eraser end draws with the eraser;
// a barrel button stands for the pencil's side double tap; moves without
// contact are hover.
void CanvasInputView::handleTablet(QTabletEvent* event) {
    event->accept();
    const Point viewport = viewportPoint(event->position());
    const QPointingDevice* device = event->pointingDevice();
    auto sampleOf = [&] {
        const bool hasPressure =
            !device || device->capabilities().testFlag(QInputDevice::Capability::Pressure);
        const float pressure =
            hasPressure ? static_cast<float>(std::clamp(event->pressure(), 0.0, 1.0)) : 0.5f;
        std::optional<double> azimuth;
        std::optional<double> altitude;
        if (device && (device->capabilities().testFlag(QInputDevice::Capability::XTilt) ||
                       device->capabilities().testFlag(QInputDevice::Capability::YTilt))) {
            auto [az, alt] = azimuthAltitude(event->xTilt(), event->yTilt());
            azimuth = az;
            altitude = alt;
        }
        return makeSample(viewport, pressure, static_cast<std::int64_t>(event->timestamp()), azimuth,
                          altitude);
    };

    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() != Qt::LeftButton) {
            if (auto handler = onPencilSideDoubleTap)
                handler();
            return;
        }
        if (isPenDown_)
            return;
        isPenDown_ = true;
        isEraserContact_ = event->pointerType() == QPointingDevice::PointerType::Eraser;
        if (isEraserContact_)
            coordinator_->activeToolOverride = DrawingTool::eraser;
        logContactBegan(pencilTypeNumber, 1, PointerButtonMask{});
        pencilContactBegan(viewport, sampleOf());
        becomeFirstResponder();
        return;
    case QEvent::TabletMove:
        if (isPenDown_)
            pencilContactMoved(viewport, sampleOf());
        else
            hoverMoved(viewport);
        return;
    case QEvent::TabletRelease:
        if (event->button() != Qt::LeftButton || !isPenDown_)
            return;
        isPenDown_ = false;
        pencilContactEnded(viewport);
        if (isEraserContact_) {
            isEraserContact_ = false;
            coordinator_->activeToolOverride.reset();
        }
        return;
    default:
        return;
    }
}

void CanvasInputView::mousePressEvent(QMouseEvent* event) {
    handleMousePress(event, 1);
}

void CanvasInputView::mouseDoubleClickEvent(QMouseEvent* event) {
    handleMousePress(event, 2);
}

// A mouse press is an indirect-pointer contact. The middle button only pans
// (through the drag recogniser), so it starts no click. A press that draws
// (mouse drawing with an ink tool) is a pencil contact for its whole life.
void CanvasInputView::handleMousePress(QMouseEvent* event, int tapCount) {
    event->accept();
    if (isSynthesisedMouse(event))
        return;
    const Point viewport = viewportPoint(event->position());
    const PointerButtonMask mask = pointerButtonsFromQt(event->buttons());
    logContactBegan(pointerTypeNumber, 1, mask);
    becomeFirstResponder();
    if (drag_.isTracking || isPenDown_)
        return; // a further button of a chord, or the pen is down: one contact at a time

    drag_ = DragRecognizer{true, false, ContactKind::pointer, -1, mask, viewport};
    pointerTapCount_ = tapCount;
    contextMenuSincePress_ = false;
    if (CanvasInputGeometry::isMiddleMouseButton(pointerButtonsFromQt(event->button())))
        return;

    if (isDrawingPointer(viewport, mask)) {
        drag_.kind = ContactKind::pencil;
        pencilContactBegan(viewport, makeSample(viewport, 0.5f, static_cast<std::int64_t>(event->timestamp()),
                                                std::nullopt, std::nullopt));
        return;
    }
    touchDownLocation_ = viewport;
    isPointerPanActive_ = false;
    coordinator_->pointerBegan(world(viewport), hitTarget(viewport));
}

void CanvasInputView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (isSynthesisedMouse(event))
        return;
    const Point viewport = viewportPoint(event->position());
    if (!drag_.isTracking || drag_.kind == ContactKind::finger) {
        if (event->buttons() == Qt::NoButton)
            hoverMoved(viewport);
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        // The release never arrived (a grab elsewhere took it): the contact is gone.
        cancelDrag();
        return;
    }
    if (drag_.kind == ContactKind::pencil) {
        pencilContactMoved(viewport, makeSample(viewport, 0.5f, static_cast<std::int64_t>(event->timestamp()),
                                                std::nullopt, std::nullopt));
        return;
    }
    trackDrag(viewport);
}

void CanvasInputView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (isSynthesisedMouse(event) || !drag_.isTracking || drag_.kind == ContactKind::finger)
        return;
    if (event->buttons() != Qt::NoButton)
        return; // the contact lasts until its last button is up
    const Point viewport = viewportPoint(event->position());
    const DragRecognizer contact = drag_;
    drag_ = DragRecognizer{};

    if (contact.kind == ContactKind::pencil) {
        pencilContactEnded(viewport);
        return;
    }
    if (contact.hasBegun)
        panEnded(viewport, contact.kind);
    if (CanvasInputGeometry::isMiddleMouseButton(contact.buttonMask) &&
        !contact.buttonMask.contains(PointerButtonMask::primary())) {
        touchDownLocation_.reset();
        return;
    }
    const bool isSecondaryTap =
        event->button() == Qt::RightButton && !contact.hasBegun &&
        viewport.distance(contact.pressViewport) <= CanvasInputPolicy::tapMovementThreshold;
    pointerContactEnded(viewport, event->modifiers(), pointerTapCount_);
    if (isSecondaryTap && !contextMenuSincePress_)
        requestSecondaryTap(viewport);
}

// The click path of a pointer contact that no drag took over.
void CanvasInputView::pointerContactEnded(Point viewport, Qt::KeyboardModifiers modifiers, int tapCount) {
    if (isPointerPanActive_) {
        isPointerPanActive_ = false;
        touchDownLocation_.reset();
        return;
    }
    const CanvasInputHitTarget hit = hitTarget(viewport);
    const Point down = touchDownLocation_.value_or(viewport);
    const bool exceeds = CanvasInputPolicy::exceedsTapMovementThreshold(
        world(down), world(viewport), zoomScale(), CanvasInputPolicy::tapMovementThreshold);
    const bool primaryOnly = lastReportedButtonMask_ == PointerButtonMask::primary();
    touchDownLocation_.reset();

    if (!exceeds && primaryOnly && keyModifiersFromQt(modifiers).contains(KeyModifier::command)) {
        if (auto node = hit.as<CanvasInputHitTarget::Node>(); node && onCommandClickNode) {
            if (onCommandClickNode(node->id)) {
                coordinator_->gestureCancelled();
                return;
            }
        }
    }
    if (!exceeds && primaryOnly && previousPressButtonMask_ == PointerButtonMask::primary() && tapCount > 1) {
        coordinator_->pointerDoubleClicked(hit);
        return;
    }
    coordinator_->pointerEnded(world(viewport), hit, exceeds);
}

// Fingers. The first finger of a contact starts the one-finger drag and the
// long press; two fingers pan and pinch together. The contact ends when the
// last finger lifts: a drag has reported its own end, anything else ends as
// a tap, so the input machine never waits for an end that does not come.
void CanvasInputView::handleTouch(QTouchEvent* event) {
    event->accept();
    if (event->type() == QEvent::TouchCancel) {
        liveTouches_.clear();
        liveTouchCount_ = 0;
        longPressTimer_.stop();
        longPress_.reset();
        if (drag_.isTracking && drag_.kind == ContactKind::finger) {
            const bool begun = drag_.hasBegun;
            drag_ = DragRecognizer{};
            if (begun)
                panCancelled(ContactKind::finger);
        }
        if (twoFinger_.hasBegun)
            twoFingerEnded();
        twoFinger_ = TwoFingerRecognizer{};
        touchDownLocation_.reset();
        isPointerPanActive_ = false;
        coordinator_->fingerCancelled();
        return;
    }

    // The live touches, kept across events: a platform may leave resting
    // touches out of an event.
    const QEventPoint* firstPressed = nullptr;
    const QEventPoint* dragPoint = nullptr;
    bool anyMoved = false;
    std::optional<Point> lastLifted;
    for (const auto& p : event->points()) {
        const Point viewport = viewportPoint(p.position());
        switch (p.state()) {
        case QEventPoint::State::Pressed:
            liveTouches_[p.id()] = viewport;
            if (!firstPressed)
                firstPressed = &p;
            break;
        case QEventPoint::State::Updated:
            liveTouches_[p.id()] = viewport;
            anyMoved = true;
            break;
        case QEventPoint::State::Released:
            liveTouches_.erase(p.id());
            lastLifted = viewport;
            break;
        default:
            break;
        }
        if (drag_.isTracking && drag_.kind == ContactKind::finger && p.id() == drag_.touchID)
            dragPoint = &p;
    }
    if (event->type() == QEvent::TouchEnd)
        liveTouches_.clear();
    const int liveCount = static_cast<int>(liveTouches_.size());
    liveTouchCount_ = liveCount;

    // New fingers.
    if (firstPressed) {
        const Point viewport = viewportPoint(firstPressed->position());
        logContactBegan(fingerTypeNumber, static_cast<int>(event->points().size()), PointerButtonMask{});
        touchDownLocation_ = viewport;
        coordinator_->fingerBegan(world(viewport), hitTarget(viewport), std::max(1, liveCount));
        becomeFirstResponder();
        if (liveCount == 1 && !drag_.isTracking) {
            drag_ = DragRecognizer{true, false, ContactKind::finger, firstPressed->id(), {}, viewport};
            isPointerPanActive_ = false;
            longPress_ = LongPressRecognizer{firstPressed->id(), viewport, viewport};
            longPressTimer_.start();
        } else {
            longPressTimer_.stop();
            longPress_.reset();
        }
    }

    // The long press fails when its finger wanders or lifts.
    if (longPress_) {
        auto it = liveTouches_.find(longPress_->touchID);
        if (it == liveTouches_.end()) {
            longPressTimer_.stop();
            longPress_.reset();
        } else {
            longPress_->currentViewport = it->second;
            if (it->second.distance(longPress_->pressViewport) > longPressAllowableMovement) {
                longPressTimer_.stop();
                longPress_.reset();
            }
        }
    }

    // The one-finger drag follows its own finger.
    if (dragPoint && dragPoint->state() == QEventPoint::State::Updated)
        trackDrag(viewportPoint(dragPoint->position()));

    // Two fingers: their centroid pans, their spread pinches.
    if (liveCount == 2) {
        const Point a = liveTouches_.begin()->second;
        const Point b = std::next(liveTouches_.begin())->second;
        const std::vector<int> ids{liveTouches_.begin()->first, std::next(liveTouches_.begin())->first};
        const double spread = a.distance(b);
        if (ids != twoFinger_.pairIDs) {
            twoFinger_.pairIDs = ids;
            twoFinger_.baseSpread = spread;
            twoFinger_.baseScale = twoFinger_.scale;
        }
        twoFinger_.scale = twoFinger_.baseSpread > 0 ? twoFinger_.baseScale * spread / twoFinger_.baseSpread
                                                     : twoFinger_.baseScale;
        if (!twoFinger_.hasBegun && anyMoved)
            twoFinger_.hasBegun = true;
        if (twoFinger_.hasBegun)
            twoFingerChanged(2, (a + b) * 0.5, twoFinger_.scale);
    } else {
        twoFinger_.pairIDs.clear();
        if (twoFinger_.hasBegun && liveCount > 0)
            twoFingerChanged(liveCount, {}, twoFinger_.scale);
    }

    // Lifted fingers.
    if (dragPoint && dragPoint->state() == QEventPoint::State::Released) {
        const Point viewport = viewportPoint(dragPoint->position());
        const bool begun = drag_.hasBegun;
        drag_ = DragRecognizer{};
        if (begun)
            panEnded(viewport, ContactKind::finger);
    }
    if (liveCount > 0)
        return;
    if (twoFinger_.hasBegun)
        twoFingerEnded();
    twoFinger_ = TwoFingerRecognizer{};
    drag_ = DragRecognizer{};
    if (isPointerPanActive_) {
        isPointerPanActive_ = false;
        touchDownLocation_.reset();
        return;
    }
    const Point viewport = lastLifted.value_or(touchDownLocation_.value_or(Point{}));
    const Point down = touchDownLocation_.value_or(viewport);
    const bool exceeds = CanvasInputPolicy::exceedsTapMovementThreshold(
        world(down), world(viewport), zoomScale(), CanvasInputPolicy::tapMovementThreshold);
    touchDownLocation_.reset();
    coordinator_->fingerEnded(world(viewport), hitTarget(viewport), exceeds);
}

} // namespace vorn
