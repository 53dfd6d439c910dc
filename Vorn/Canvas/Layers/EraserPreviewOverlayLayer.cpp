#include "Vorn/Canvas/Layers/EraserPreviewOverlayLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Ink/CanvasOverlayState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

EraserPreviewOverlayLayer::EraserPreviewOverlayLayer(CanvasOverlayState& overlayState,
                                                     ViewportState& viewport, ThemeManager& themeManager,
                                                     QObject* parent)
    : QObject(parent), overlayState_(overlayState), viewport_(viewport), themeManager_(themeManager) {
    connect(&overlayState, &CanvasOverlayState::eraserPreviewChanged, this,
            &EraserPreviewOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &EraserPreviewOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &EraserPreviewOverlayLayer::needsDisplay);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this,
            &EraserPreviewOverlayLayer::needsDisplay);
}

std::optional<Rect> EraserPreviewOverlayLayer::circleViewport() const {
    const std::optional<EraserPreview>& preview = overlayState_.eraserPreview();
    // A NaN radius fails the comparison as well.
    if (!preview || !(preview->radiusWorld > 0))
        return std::nullopt;
    const double z = viewport_.getZoomScale();
    const Size p = viewport_.getPanOffset();
    const double r = preview->radiusWorld * z;
    return Rect(p.width + z * preview->centerWorld.x - r, p.height + z * preview->centerWorld.y - r, 2 * r,
                2 * r);
}

void EraserPreviewOverlayLayer::paint(QPainter& painter, const QSizeF& viewSize) const {
    const std::optional<Rect> circle = circleViewport();
    if (!circle)
        return;
    const QRectF rect = toQRectF(*circle);
    if (!rect.adjusted(-1, -1, 1, 1).intersects(QRectF(QPointF(), viewSize)))
        return;
    const QColor stroke = themeManager_.canvasTheme().selectionStrokeColor;
    QPainterPath oval;
    oval.addEllipse(rect);
    QColor fill = stroke;
    fill.setAlphaF(0.12f);
    painter.fillPath(oval, fill);
    QColor outline = stroke;
    outline.setAlphaF(1);
    painter.strokePath(oval, QPen(outline, 1.5));
}

} // namespace vorn
