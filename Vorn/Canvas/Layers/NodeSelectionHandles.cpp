#include "Vorn/Canvas/Layers/NodeSelectionHandles.h"

#include "Vorn/Canvas/Layers/NodeView.h"
#include "Vorn/views/SymbolImage.h"

#include <QPainter>
#include <algorithm>

namespace vorn::NodeSelectionHandles {

namespace {

Rect toRect(const QRectF& r) {
    return Rect(r.x(), r.y(), r.width(), r.height());
}

// The glyph node's expand handle: a ring of 18 with the expand symbol.
constexpr double expandHandleDiameter = 18;
constexpr double expandSymbolSize = 9;

} // namespace

Metrics metrics(double zoomScale) {
    if (zoomScale <= 0.8)
        return {8, 1};
    return {std::max(std::min(10 * zoomScale, 12.0), 8.0), std::min(1.25 * zoomScale, 2.0)};
}

std::vector<CanvasInputGeometry::SymbolResizeHandle> handles(const NodeView& view) {
    const Rect block(0, 0, view.frameSize().width(), view.frameSize().height());
    std::vector<CanvasInputGeometry::SymbolResizeHandle> out;
    if (view.family() == NodeAppearanceFamily::symbol) {
        const auto all = CanvasInputGeometry::symbolResizeHandles(block, toRect(view.iconRect()),
                                                                  toRect(view.titleRect()));
        out.assign(all.begin(), all.end());
        return out;
    }
    for (const auto& zone : CanvasInputGeometry::resizeAnchorZones(block, 18))
        out.push_back({NodeResizePart::block, zone.handle, zone.rect.center()});
    return out;
}

void paint(QPainter& painter, const NodeView& view, const ThemeProtocol& palette) {
    const Metrics m = metrics(view.zoomScale());
    const bool isGlyph = view.family() == NodeAppearanceFamily::symbol;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isGlyph) {
        QPen outline(withOpacity(palette.nodeSelectedBorderColor, 0.65), 1);
        outline.setMiterLimit(10);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(view.iconRect());
        painter.drawRect(view.titleRect());
    }
    QPen rim(palette.nodeSelectedBorderColor, m.strokeWidth());
    rim.setMiterLimit(10);
    for (const auto& handle : handles(view)) {
        const QPointF centre(handle.center.x, handle.center.y);
        if (isGlyph && handle.part == NodeResizePart::block) {
            const QRectF ring(centre.x() - expandHandleDiameter / 2, centre.y() - expandHandleDiameter / 2,
                              expandHandleDiameter, expandHandleDiameter);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.canvasColor);
            painter.drawEllipse(ring);
            paintSymbol(painter,
                        QRectF(centre.x() - expandSymbolSize / 2, centre.y() - expandSymbolSize / 2,
                               expandSymbolSize, expandSymbolSize),
                        QStringLiteral("arrow.up.left.and.arrow.down.right"),
                        palette.nodeSelectedBorderColor);
            painter.setPen(rim);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(ring);
            continue;
        }
        painter.setPen(rim);
        painter.setBrush(palette.canvasColor);
        painter.drawEllipse(centre, m.handleSize / 2, m.handleSize / 2);
    }
    painter.restore();
}

} // namespace vorn::NodeSelectionHandles
