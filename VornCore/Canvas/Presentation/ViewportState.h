#pragma once

// The viewport of one open canvas: pan offset, zoom scale and view size, in
// the relation view = world * zoomScale + panOffset.
//
// Published properties: every store emits objectWillChange() first, then the
// property's own change signal with the new value (emitted on every store,
// also when the value is equal, where the operation stores unconditionally).
// layoutZoomScale follows zoomScale except during a pinch, when it keeps its
// value until endZoomGesture(). isZoomGestureActive is not published.
//
// Main thread only, like every observable model object.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Presentation/ZoomLimits.h"

#include <QObject>

namespace vorn {

class ViewportState final : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumZoomScale = ZoomLimits::minimumScale;
    static constexpr double maximumZoomScale = ZoomLimits::maximumScale;

    explicit ViewportState(QObject* parent = nullptr);

    Size panOffset() const { return panOffset_; }
    Size lastPanOffset() const { return lastPanOffset_; }
    Size canvasViewportSize() const { return canvasViewportSize_; }
    double zoomScale() const { return zoomScale_; }
    double layoutZoomScale() const { return layoutZoomScale_; }
    double lastZoomScale() const { return lastZoomScale_; }
    bool isZoomGestureActive() const { return isZoomGestureActive_; }

    double getZoomScale() const { return zoomScale_; }
    Size getPanOffset() const { return panOffset_; }
    double getLastZoomScale() const { return lastZoomScale_; }
    Size getLastPanOffset() const { return lastPanOffset_; }

    // Clamps to ZoomLimits; an unchanged value stores nothing. A non-finite
    // scale is ignored: the saved viewport must never hold one.
    void setZoomScale(double scale);
    // An offset equal in both components stores nothing.
    void setPanOffset(Size offset);
    // Stores and publishes, also when unchanged.
    void setCanvasViewportSize(Size size);

    void beginZoomGesture();
    void endZoomGesture();
    void updateLastZoomScale();
    void updateLastPanOffset();
    // Publishes all five values, even when they already hold the reset values.
    void resetPanAndZoom();

    // The world point at the centre of the view: canvasViewportSize when its
    // width is > 1, else the default; the canvas home point when that size is
    // not > 1 both ways.
    Point viewportCenterWorld(Size defaultViewportSize) const;

signals:
    void objectWillChange();
    void panOffsetChanged(vorn::Size value);
    void lastPanOffsetChanged(vorn::Size value);
    void canvasViewportSizeChanged(vorn::Size value);
    void zoomScaleChanged(double value);
    void layoutZoomScaleChanged(double value);
    void lastZoomScaleChanged(double value);

private:
    void storePanOffset(Size value);
    void storeLastPanOffset(Size value);
    void storeZoomScale(double value);
    void storeLayoutZoomScale(double value);
    void storeLastZoomScale(double value);

    Size panOffset_;
    Size lastPanOffset_;
    Size canvasViewportSize_;
    double zoomScale_ = 1.0;
    double layoutZoomScale_ = 1.0;
    double lastZoomScale_ = 1.0;
    bool isZoomGestureActive_ = false;
};

} // namespace vorn
