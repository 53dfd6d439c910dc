#include "Vorn/Canvas/Layers/ActiveShapeOverlayLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>

namespace vorn {

ActiveShapeOverlayLayer::ActiveShapeOverlayLayer(CanvasPresentationRequests& requests,
                                                 ViewportState& viewport, QObject* parent)
    : QObject(parent), requests_(requests), viewport_(viewport) {
    connect(&requests, &CanvasPresentationRequests::activeCircleChanged, this,
            &ActiveShapeOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &ActiveShapeOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &ActiveShapeOverlayLayer::needsDisplay);
}

void ActiveShapeOverlayLayer::paint(QPainter& painter, const QSizeF& viewSize) const {
    const std::optional<ActiveCircleShape>& circle = requests_.activeCircle();
    if (!circle)
        return;
    const ViewportState& viewport = viewport_;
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
