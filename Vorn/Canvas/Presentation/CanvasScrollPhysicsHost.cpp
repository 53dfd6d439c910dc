#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

double clampedHostZoom(double zoom) {
    return std::clamp(zoom, CanvasScrollPhysicsHost::minimumZoomScale,
                      CanvasScrollPhysicsHost::maximumZoomScale);
}

// Restores the suppression flag on every way out of a scope.
class SynchronizingScope {
public:
    explicit SynchronizingScope(bool& flag) : flag_(flag), saved_(flag) {}
    ~SynchronizingScope() { flag_ = saved_; }
    SynchronizingScope(const SynchronizingScope&) = delete;
    SynchronizingScope& operator=(const SynchronizingScope&) = delete;
    void set() { flag_ = true; }

private:
    bool& flag_;
    bool saved_;
};

} // namespace

CanvasScrollPhysicsHost::CanvasScrollPhysicsHost(QWidget* parent, std::function<std::int64_t()> clock)
    : QWidget(parent), clock_(std::move(clock)) {
    elapsed_.start();
    // The host only lends physics: it draws nothing and lets pointer input through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    decelerationTimer_.setTimerType(Qt::PreciseTimer);
    decelerationTimer_.setInterval(frameIntervalMs);
    connect(&decelerationTimer_, &QTimer::timeout, this, &CanvasScrollPhysicsHost::tick);
}

std::int64_t CanvasScrollPhysicsHost::now() const {
    return clock_ ? clock_() : elapsed_.elapsed();
}

void CanvasScrollPhysicsHost::report(const Output& output) {
    if (outputHandler)
        outputHandler(output);
}

void CanvasScrollPhysicsHost::reportActivity() {
    report(Output{activity()});
}

// ---- Layout ----

void CanvasScrollPhysicsHost::resizeEvent(QResizeEvent* event) {
    // A change of size is the host's own doing: nothing of it is reported.
    SynchronizingScope scope(isSynchronizingViewport_);
    if (event->size() != event->oldSize())
        scope.set();
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void CanvasScrollPhysicsHost::recenter() {
    const Size bounds = boundsSize();
    contentOffset_ = {(contentSize_.width - bounds.width) / 2, (contentSize_.height - bounds.height) / 2};
    lastContentOffset_ = contentOffset_;
}

void CanvasScrollPhysicsHost::layoutSubviews() {
    SynchronizingScope scope(isSynchronizingViewport_);
    const Size bounds = boundsSize();
    if (bounds != viewportSize_)
        scope.set();
    if (!(bounds.width > 0 && bounds.height > 0))
        return;
    if (bounds == viewportSize_ && surfaceSide_ > 0) {
        if (zooming_)
            return;
        const Point o = contentOffset_;
        if (o.x >= recenterMargin && o.y >= recenterMargin &&
            o.x <= contentSize_.width - bounds.width - recenterMargin &&
            o.y <= contentSize_.height - bounds.height - recenterMargin)
            return;
        scope.set();
        recenter();
        return;
    }
    scope.set();
    viewportSize_ = bounds;
    surfaceSide_ = std::max(4 * std::max(bounds.width, bounds.height) / minimumZoomScale, minimumSurfaceSide);
    contentSize_ = {zoomScale_ * surfaceSide_, zoomScale_ * surfaceSide_};
    recenter();
}

// ---- Moving the content ----

void CanvasScrollPhysicsHost::setContentOffset(Point offset) {
    contentOffset_ = offset;
    scrollViewDidScroll();
    layoutSubviews();
}

void CanvasScrollPhysicsHost::setZoomScale(double zoom) {
    zoomScale_ = zoom;
    contentSize_ = {zoomScale_ * surfaceSide_, zoomScale_ * surfaceSide_};
}

void CanvasScrollPhysicsHost::scrollViewDidScroll() {
    const Point offset = contentOffset_;
    if (isSynchronizingViewport_ || boundsSize() != viewportSize_) {
        lastContentOffset_ = offset;
        return;
    }
    const Point delta = lastContentOffset_ - offset;
    lastContentOffset_ = offset;
    if (delta.x == 0 && delta.y == 0)
        return;
    logicalPanOffset_ += delta;
    report(Output{Output::Pan{Size{delta.x, delta.y}}});
    reportActivity();
}

void CanvasScrollPhysicsHost::scrollViewDidZoom(Point anchor) {
    lastContentOffset_ = contentOffset_;
    if (isSynchronizingViewport_ || std::abs(zoomScale_ - lastZoomScale_) <= zoomChangeThreshold)
        return;
    lastZoomScale_ = zoomScale_;
    report(Output{Output::Zoom{zoomScale_, anchor}});
    reportActivity();
}

void CanvasScrollPhysicsHost::ensureLayout() {
    // A widget that is not shown gets its resize event only when it is; its
    // size is current at once, so the surface follows it before any use.
    if (boundsSize() != viewportSize_)
        layoutSubviews();
}

Point CanvasScrollPhysicsHost::syncViewport(double zoomScale, Point panOffset) {
    ensureLayout();
    const double z = clampedHostZoom(zoomScale);
    const Point target = contentOffset_ + logicalPanOffset_ - panOffset;
    isSynchronizingViewport_ = true;
    if (std::abs(zoomScale_ - z) > zoomChangeThreshold)
        setZoomScale(z);
    contentOffset_ = target;
    lastContentOffset_ = target;
    logicalPanOffset_ = panOffset;
    lastZoomScale_ = z;
    const Size bounds = boundsSize();
    if (viewportSize_.width > 0 && viewportSize_.height > 0 &&
        (target.x < 0 || target.y < 0 || target.x > contentSize_.width - bounds.width ||
         target.y > contentSize_.height - bounds.height))
        recenter();
    lastContentOffset_ = contentOffset_;
    isSynchronizingViewport_ = false;
    return contentOffset_;
}

// ---- Dragging and deceleration ----

void CanvasScrollPhysicsHost::recordVelocitySample(Size delta) {
    const std::int64_t t = now();
    dragSamples_.emplace_back(t, delta);
    while (!dragSamples_.empty() && dragSamples_.front().first < t - velocityWindowMs)
        dragSamples_.pop_front();
}

void CanvasScrollPhysicsHost::beginDragging() {
    stopDeceleration();
    dragSamples_.clear();
    dragging_ = true;
    reportActivity();
}

void CanvasScrollPhysicsHost::dragBy(Size delta) {
    ensureLayout();
    if (!dragging_)
        beginDragging();
    recordVelocitySample(delta);
    // The content follows the fingers, so its offset moves against the delta.
    setContentOffset(contentOffset_ - Point{delta.width, delta.height});
}

void CanvasScrollPhysicsHost::endDragging() {
    if (!dragging_)
        return;
    dragging_ = false;
    const std::int64_t t = now();
    Point moved;
    std::int64_t first = t;
    for (const auto& [at, delta] : dragSamples_) {
        if (at < t - velocityWindowMs)
            continue;
        moved += Point{delta.width, delta.height};
        first = std::min(first, at);
    }
    dragSamples_.clear();
    // The span counts at least one frame, so a single quick step is no fling.
    const double span = double(std::max<std::int64_t>(t - first, frameIntervalMs));
    const Point speed = moved / span; // canvas points per ms
    const bool willDecelerate = speed.length() >= stopSpeedPerMs;
    if (willDecelerate) {
        decelerating_ = true;
        velocity_ = Point{} - speed; // the content offset moves against the pan
        lastTickMs_ = t;
        decelerationTimer_.start();
    }
    report(Output{Activity{false, willDecelerate, zooming_}});
}

void CanvasScrollPhysicsHost::stopDeceleration() {
    if (!decelerating_)
        return;
    decelerating_ = false;
    velocity_ = {};
    decelerationTimer_.stop();
    reportActivity();
}

void CanvasScrollPhysicsHost::tick() {
    if (!decelerating_)
        return;
    const std::int64_t t = now();
    const double dt = double(t - lastTickMs_);
    if (dt <= 0)
        return;
    lastTickMs_ = t;
    // v(t) = v0 · r^t, so the distance over dt is v0 · (r^dt − 1) / ln r.
    const double decay = std::pow(decelerationRatePerMs, dt);
    const Point step = velocity_ * ((decay - 1) / std::log(decelerationRatePerMs));
    velocity_ = velocity_ * decay;
    const bool stops = velocity_.length() < stopSpeedPerMs;
    setContentOffset(contentOffset_ + step);
    if (stops) {
        decelerating_ = false;
        velocity_ = {};
        decelerationTimer_.stop();
        reportActivity();
    }
}

void CanvasScrollPhysicsHost::handleScroll(Size delta, Qt::ScrollPhase phase) {
    ensureLayout();
    switch (phase) {
    case Qt::ScrollBegin:
        beginDragging();
        if (delta.width != 0 || delta.height != 0)
            dragBy(delta);
        break;
    case Qt::ScrollUpdate:
        dragBy(delta);
        break;
    case Qt::ScrollEnd:
        if (delta.width != 0 || delta.height != 0)
            dragBy(delta);
        endDragging();
        break;
    case Qt::ScrollMomentum:
        // The system's own momentum replaces ours.
        if (dragging_)
            endDragging();
        stopDeceleration();
        setContentOffset(contentOffset_ - Point{delta.width, delta.height});
        break;
    case Qt::NoScrollPhase:
        // A mouse wheel step: a scroll without a fling.
        stopDeceleration();
        setContentOffset(contentOffset_ - Point{delta.width, delta.height});
        break;
    }
}

// ---- Zooming ----

void CanvasScrollPhysicsHost::beginZooming(Point) {
    stopDeceleration();
    zooming_ = true;
    reportActivity();
}

void CanvasScrollPhysicsHost::zoomBy(double factor, Point anchor) {
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    ensureLayout();
    if (!zooming_)
        beginZooming(anchor);
    const double old = zoomScale_;
    const double zoom = clampedHostZoom(old * factor);
    setZoomScale(zoom);
    // Keep the content point under the anchor where it is; that move of the
    // offset is part of the zoom, not a pan.
    contentOffset_ = (contentOffset_ + anchor) * (zoom / old) - anchor;
    scrollViewDidZoom(anchor);
}

void CanvasScrollPhysicsHost::endZooming() {
    if (!zooming_)
        return;
    zooming_ = false;
    reportActivity();
    layoutSubviews();
}

} // namespace vorn
