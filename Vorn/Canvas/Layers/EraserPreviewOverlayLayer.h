#pragma once

// The circle the eraser covers (CanvasOverlayState::eraserPreview): filled
// with the canvas theme's selectionStrokeColor at alpha 0.12 and outlined in
// it 1.5 points wide at every zoom. The circle's view rectangle has its
// origin at (pan + zoom × centre − r) and side 2r, r = radiusWorld × zoom;
// there is none without a preview or for a radius that is not above 0.
// Display only. Register with addPainterLayer(stack, layer). GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <QSizeF>
#include <optional>

class QPainter;

namespace vorn {

class CanvasOverlayState;
class ThemeManager;
class ViewportState;

class EraserPreviewOverlayLayer final : public QObject {
    Q_OBJECT
public:
    // The three objects must outlive the layer.
    EraserPreviewOverlayLayer(CanvasOverlayState& overlayState, ViewportState& viewport,
                              ThemeManager& themeManager, QObject* parent = nullptr);

    // The circle's bounding rectangle in view points, or none.
    std::optional<Rect> circleViewport() const;

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    CanvasOverlayState& overlayState_;
    ViewportState& viewport_;
    ThemeManager& themeManager_;
};

} // namespace vorn
