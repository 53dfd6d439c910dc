#include "Vorn/Canvas/CanvasInkViewport.h"

#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"

#include <QDateTime>
#include <algorithm>

namespace vorn {

CanvasInkViewport::CanvasInkViewport(QObject* parent)
    : QObject(parent), deletedAtMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void CanvasInkViewport::reloadInk(bool fromSync) {
    if (fromSync) {
        inkStore_.strokes = inkSync_.inkStrokes();
    } else {
        inkStore_ = InkStore{};
        inkStore_.strokes = inkSync_.inkStrokes();
    }
    renderInk(inkStore_.strokes);
    setSelectionTranslation(inkStore_.selectionTranslation);
    emit inkDidChange();
}

void CanvasInkViewport::setViewport(double zoomScale, Point panOffset) {
    const double zoom = std::clamp(zoomScale, minimumZoomScale, maximumZoomScale);
    if (zoom == zoomScale_ && panOffset == panOffset_)
        return;
    zoomScale_ = zoom;
    panOffset_ = panOffset;
    setViewportPort(zoomScale_, panOffset_);
    emit viewportDidChange(zoomScale_, panOffset_);
}

void CanvasInkViewport::endZoomGesture() {
    if (!isZoomGestureActive_)
        return;
    isZoomGestureActive_ = false;
    emit zoomGestureEnded();
}

void CanvasInkViewport::handle(const CanvasInputRuntimeOutput& output) {
    const auto* presentation = output.as<CanvasInputPresentationEvent>();
    if (presentation == nullptr)
        return;
    const auto* zoom = presentation->as<CanvasInputPresentationEvent::ViewportZoom>();
    if (zoom == nullptr)
        return;
    // Keep the world point under the anchor where it is: screen = world * zoom + pan.
    const double newZoom = std::clamp(zoom->scale, minimumZoomScale, maximumZoomScale);
    const Point anchor = zoom->anchorViewport;
    const double worldX = (anchor.x - panOffset_.x) / zoomScale_;
    const double worldY = (anchor.y - panOffset_.y) / zoomScale_;
    setViewport(newZoom, Point{anchor.x - worldX * newZoom, anchor.y - worldY * newZoom});
}

} // namespace vorn
