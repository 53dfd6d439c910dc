#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "VornCore/Canvas/Presentation/CanvasWorldLayout.h"

#include <algorithm>
#include <cmath>

namespace vorn {

ViewportState::ViewportState(QObject* parent) : QObject(parent) {}

void ViewportState::storePanOffset(Size value) {
    emit objectWillChange();
    panOffset_ = value;
    emit panOffsetChanged(value);
}

void ViewportState::storeLastPanOffset(Size value) {
    emit objectWillChange();
    lastPanOffset_ = value;
    emit lastPanOffsetChanged(value);
}

void ViewportState::storeZoomScale(double value) {
    emit objectWillChange();
    zoomScale_ = value;
    emit zoomScaleChanged(value);
}

void ViewportState::storeLayoutZoomScale(double value) {
    emit objectWillChange();
    layoutZoomScale_ = value;
    emit layoutZoomScaleChanged(value);
}

void ViewportState::storeLastZoomScale(double value) {
    emit objectWillChange();
    lastZoomScale_ = value;
    emit lastZoomScaleChanged(value);
}

void ViewportState::setZoomScale(double scale) {
    if (!std::isfinite(scale))
        return;
    const double clamped = std::min(std::max(scale, minimumZoomScale), maximumZoomScale);
    if (clamped == zoomScale_)
        return;
    storeZoomScale(clamped);
    if (!isZoomGestureActive_)
        storeLayoutZoomScale(clamped);
}

void ViewportState::setPanOffset(Size offset) {
    if (offset == panOffset_)
        return;
    storePanOffset(offset);
}

void ViewportState::setCanvasViewportSize(Size size) {
    emit objectWillChange();
    canvasViewportSize_ = size;
    emit canvasViewportSizeChanged(size);
}

void ViewportState::beginZoomGesture() {
    isZoomGestureActive_ = true;
}

void ViewportState::endZoomGesture() {
    isZoomGestureActive_ = false;
    if (layoutZoomScale_ != zoomScale_)
        storeLayoutZoomScale(zoomScale_);
}

void ViewportState::updateLastZoomScale() {
    storeLastZoomScale(zoomScale_);
}

void ViewportState::updateLastPanOffset() {
    storeLastPanOffset(panOffset_);
}

void ViewportState::resetPanAndZoom() {
    isZoomGestureActive_ = false;
    storePanOffset({});
    storeLastPanOffset({});
    storeZoomScale(1);
    storeLayoutZoomScale(1);
    storeLastZoomScale(1);
}

Point ViewportState::viewportCenterWorld(Size defaultViewportSize) const {
    const Size size = canvasViewportSize_.width > 1 ? canvasViewportSize_ : defaultViewportSize;
    if (size.width > 1 && size.height > 1) {
        const double z = std::max(zoomScale_, 0.0001);
        return {(size.width * 0.5 - panOffset_.width) / z, (size.height * 0.5 - panOffset_.height) / z};
    }
    return CanvasWorldLayout::home;
}

} // namespace vorn
