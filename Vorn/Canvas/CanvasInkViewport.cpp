#include "Vorn/Canvas/CanvasInkViewport.h"

#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"

#include <QDateTime>
#include <algorithm>

namespace vorn {

CanvasInkViewport::CanvasInkViewport(QObject* parent)
    : QObject(parent), deletedAtMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void CanvasInkViewport::reloadInk(bool fromSync) {
    if (fromSync)
        inkStore_.install(inkSync_.inkStrokes());
    else
        inkStore_ = InkStore(inkSync_.inkStrokes());
    redraw();
}

void CanvasInkViewport::redraw() {
    renderInk(inkStore_.presentationBaseStrokes());
    setSelectionTranslation(inkStore_.selectionDragStrokeIDs(), inkStore_.selectionDragOffsetWorld());
    emit inkDidChange();
}

void CanvasInkViewport::mirror(const std::vector<InkMutation>& mutations) {
    for (const InkMutation& m : mutations) {
        if (const auto* upsert = m.asUpsert())
            inkSync_.apply(InkSyncContract::Upsert{upsert->stroke, upsert->orderIndex});
        else
            inkSync_.apply(InkSyncContract::Delete{m.asDelete()->id, deletedAtMs()});
    }
}

void CanvasInkViewport::applyInkMutations(const std::vector<InkMutation>& mutations) {
    inkStore_.apply(mutations);
    mirror(mutations);
    redraw();
}

void CanvasInkViewport::commitInkChange(const InkStoreChange& change) {
    if (change.isNone())
        return;
    mirror(change.mutations);
    redraw();
    if (onInkChanged)
        onInkChanged(change, inkSync_);
}

void CanvasInkViewport::discardUnpublishedStroke(const QString& id) {
    inkStore_.discardUnpublishedStroke(id);
    inkSync_.discardUnpublishedStroke(id);
    redraw();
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
