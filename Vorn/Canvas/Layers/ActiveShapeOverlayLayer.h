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

class CanvasState;

class ActiveShapeOverlayLayer final : public QObject {
    Q_OBJECT
public:
    // The canvas state must outlive the layer.
    explicit ActiveShapeOverlayLayer(CanvasState& canvasState, QObject* parent = nullptr);

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    CanvasState& canvasState_;
};

} // namespace vorn
