#pragma once

// The circle being drawn for a circle gesture (CanvasPresentationRequests::activeCircle):
// the ellipse inscribed in its bounds in view points, stroked in its colour
// at strokeWidth × zoom, no fill. Draws nothing while there is no circle.
// Display only; redraws when the circle or the viewport changes.
// Register with addPainterLayer(stack, layer). GUI thread only.

#include <QObject>
#include <QSizeF>

class QPainter;

namespace vorn {

class CanvasPresentationRequests;
class ViewportState;

class ActiveShapeOverlayLayer final : public QObject {
    Q_OBJECT
public:
    // The requests and the viewport must outlive the layer.
    explicit ActiveShapeOverlayLayer(CanvasPresentationRequests& requests, ViewportState& viewport,
                                     QObject* parent = nullptr);

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    CanvasPresentationRequests& requests_;
    ViewportState& viewport_;
};

} // namespace vorn
