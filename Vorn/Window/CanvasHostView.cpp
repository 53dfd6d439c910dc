#include "Vorn/Window/CanvasHostView.h"

#include "Vorn/Canvas/CanvasInputView.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTabletEvent>
#include <algorithm>

namespace vorn {

CanvasHostView::CanvasHostView(std::shared_ptr<CanvasGestureCoordinator> gestureCoordinator,
                               PostHogAnalyticsService& analytics, QWidget* parent)
    : QWidget(parent), dropTarget_(analytics) {
    layerStack_ = new MetalCanvasLayerStack(this);
    physicsHost_ = new CanvasScrollPhysicsHost(this);
    interactionView_ = new CanvasInputView(std::move(gestureCoordinator), this);
    setAttribute(Qt::WA_NoSystemBackground);
    // The layer stack only draws: all input goes through the input view.
    layerStack_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layerStack_->lower();
    interactionView_->raise();
    interactionView_->installEventFilter(this);
    dropTarget_.install(*this);
}

CanvasHostView::~CanvasHostView() {
    QObject::disconnect(scrollAnimatorSubscription_);
    scrollAnimator_.stopTicking();
}

void CanvasHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect frame(QPoint(0, 0), event->size());
    layerStack_->setGeometry(frame);
    physicsHost_->setGeometry(frame);
    interactionView_->setGeometry(frame);
    syncViewportSize();
}

void CanvasHostView::syncViewportSize() {
    const Size size{double(width()), double(height())};
    if (!(size.width > 0) || !(size.height > 0) || size == viewportSize_)
        return;
    if (!canvasState)
        return;
    const Size old = viewportSize_;
    viewportSize_ = size;
    canvasState->viewport().setCanvasViewportSize(size);
    CanvasMetalRuntime& runtime = canvasState->metalRuntime();
    if (const auto restore = canvasState->takePendingViewportRestore()) {
        stopScrollAnimator();
        runtime.setViewport(restore->zoomScale, {restore->panOffset.width, restore->panOffset.height});
        return;
    }
    if (old.width > 0 && old.height > 0) {
        // The world point at the centre stays where it is.
        stopScrollAnimator();
        const Point pan = runtime.panOffset();
        runtime.setViewport(runtime.zoomScale(),
                            {pan.x + (size.width - old.width) / 2, pan.y + (size.height - old.height) / 2});
    }
}

void CanvasHostView::animatePan(Size target, double zoomScale) {
    if (!canvasState)
        return;
    const CanvasMetalRuntime& runtime = canvasState->metalRuntime();
    scrollAnimatorZoomScale_ = zoomScale;
    scrollAnimatorLastWritten_ = WrittenViewport{runtime.zoomScale(), runtime.panOffset()};
    scrollAnimator_.stopTicking();
    const Point current = runtime.panOffset();
    scrollAnimator_.setTarget(current);
    scrollAnimator_.setDisplayed(current);
    if (!scrollAnimatorSubscription_) {
        scrollAnimatorSubscription_ = connect(&scrollAnimator_, &PresentationFollowState::displayedChanged,
                                              this, &CanvasHostView::applyAnimatedPan);
        // The subscription starts with the current value: the zoom jumps now.
        applyAnimatedPan(scrollAnimator_.displayed());
    }
    scrollAnimator_.setTarget({target.width, target.height});
    if (!scrollAnimator_.isTicking())
        scrollAnimator_.startTicking();
}

void CanvasHostView::applyAnimatedPan(Point displayed) {
    if (!canvasState)
        return;
    CanvasMetalRuntime& runtime = canvasState->metalRuntime();
    if (scrollAnimatorLastWritten_ && (scrollAnimatorLastWritten_->zoomScale != runtime.zoomScale() ||
                                       scrollAnimatorLastWritten_->panOffset != runtime.panOffset())) {
        // Someone else moved the viewport: the animation gives way.
        scrollAnimator_.stopTicking();
        scrollAnimatorLastWritten_.reset();
        return;
    }
    runtime.setViewport(scrollAnimatorZoomScale_, displayed);
    scrollAnimatorLastWritten_ = WrittenViewport{runtime.zoomScale(), runtime.panOffset()};
}

bool CanvasHostView::takesPress(Point windowPoint) const {
    if (!canvasState)
        return true;
    const std::vector<Rect> rects = writingControlRects ? writingControlRects() : std::vector<Rect>{};
    return std::ranges::none_of(rects, [&](const Rect& r) { return r.contains(windowPoint); });
}

bool CanvasHostView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == interactionView_ && window() != nullptr) {
        std::optional<QPointF> local;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            local = static_cast<QMouseEvent*>(event)->position();
        else if (event->type() == QEvent::TabletPress)
            local = static_cast<QTabletEvent*>(event)->position();
        if (local) {
            const QPointF inWindow = interactionView_->mapTo(window(), *local);
            if (!takesPress({inWindow.x(), inWindow.y()}))
                return true; // the control above the canvas handles it
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vorn
