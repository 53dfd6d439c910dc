#include "Vorn/Canvas/Layers/ArrowheadPaths.h"

#include "Vorn/Canvas/Layers/LinkArrowheads.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

namespace vorn {

void paintArrowhead(QPainter& painter, ArrowheadStyle style, QPointF end, QPointF from, double size,
                    const QColor& headColor, double lineWidth, const QColor& canvasBgColor) {
    auto outline = [&](double width) {
        QPen pen(headColor, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        return pen;
    };
    auto draw = [&](const QPainterPath& path, const QColor& fill, double strokeWidth) {
        if (path.isEmpty())
            return;
        painter.fillPath(path, fill);
        painter.strokePath(path, outline(strokeWidth));
    };
    switch (style) {
    case ArrowheadStyle::none:
        return;
    case ArrowheadStyle::arrow:
        draw(arrowheadTrianglePath(end, from, size), headColor, std::max(0.25 * lineWidth, 0.5));
        return;
    case ArrowheadStyle::dot: {
        QPainterPath disc;
        disc.addEllipse(end, 0.35 * size, 0.35 * size);
        painter.fillPath(disc, headColor);
        return;
    }
    case ArrowheadStyle::filledDiamond:
        draw(arrowheadDiamondPath(end, from, size), headColor, std::max(0.25 * lineWidth, 0.5));
        return;
    case ArrowheadStyle::hollowDiamond:
        draw(arrowheadDiamondPath(end, from, size), canvasBgColor, std::max(lineWidth, 1.0));
        return;
    case ArrowheadStyle::hollowTriangle:
        draw(arrowheadHollowTrianglePath(end, from, size), canvasBgColor, std::max(lineWidth, 1.0));
        return;
    }
}

} // namespace vorn
