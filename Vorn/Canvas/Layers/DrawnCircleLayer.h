#pragma once

// The hand-drawn circle shown while a circle gesture is being turned into a
// note (CanvasPresentationRequests::vornCircle, a world rectangle): a VornCircleView over
// that rectangle in view points, in CanvasPresentationRequests::vornPenColor, starting at
// vornStartAngle and running as vornIsClockwise says.
//
// The circle view is made when vornCircle becomes set and dropped when it
// is cleared, so each gesture draws its circle on from the start; while it
// is shown, pans, zooms and changes of the rectangle move and scale the drawn
// circle (its seed, drops and progress stay). The view is never on screen:
// the layer draws it into the canvas surface. Display only.
// Register with addPainterLayer(stack, layer). GUI thread only.

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <memory>

class QPainter;

namespace vorn {

class CanvasPresentationRequests;
class ViewportState;
class VornCircleView;

class DrawnCircleLayer final : public QObject {
    Q_OBJECT
public:
    // The requests and the viewport must outlive the layer.
    explicit DrawnCircleLayer(CanvasPresentationRequests& requests, ViewportState& viewport,
                              QObject* parent = nullptr);
    ~DrawnCircleLayer() override;

    // The circle view shown now, if any.
    VornCircleView* circleView() const { return circle_.get(); }
    // Where the circle's rectangle is drawn now, in view points.
    QRectF circleRect() const;

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    void circleDidChange();

    CanvasPresentationRequests& requests_;
    ViewportState& viewport_;
    std::unique_ptr<VornCircleView> circle_;
    // The view rectangle the circle view was made with.
    QRectF madeAt_;
};

} // namespace vorn
