#include "Vorn/Canvas/Layers/ActiveShapeOverlayLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"

#include <QPainter>

namespace vorn {

ActiveShapeOverlayLayer::ActiveShapeOverlayLayer(CanvasState& canvasState, QObject* parent)
    : QObject(parent), canvasState_(canvasState) {
    connect(&canvasState.requests(), &CanvasPresentationRequests::activeCircleChanged, this,
            &ActiveShapeOverlayLayer::needsDisplay);
    ViewportState& viewport = canvasState.viewport();
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &ActiveShapeOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &ActiveShapeOverlayLayer::needsDisplay);
}

void ActiveShapeOverlayLayer::paint(QPainter& painter, const QSizeF& viewSize) const {
    const std::optional<ActiveCircleShape>& circle = canvasState_.requests().activeCircle();
    if (!circle)
        return;
    const ViewportState& viewport = canvasState_.viewport();
    const double zoom = viewport.getZoomScale();
    const QRectF rect = toQRectF(worldRectToScreenRect(circle->bounds, zoom, viewport.getPanOffset()));
    // Half the line lies outside the ellipse; a circle wholly off the view costs nothing.
    const double width = circle->strokeWidth * zoom;
    if (!rect.adjusted(-width, -width, width, width).intersects(QRectF(QPointF(), viewSize)))
        return;
    QPen pen(circle->strokeColor, width);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect);
}

} // namespace vorn
