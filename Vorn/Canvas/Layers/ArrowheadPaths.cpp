#include "Vorn/Canvas/Layers/ArrowheadPaths.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

struct DiagramHeadFrame {
    QPointF u; // unit direction from `from` to `end`
    QPointF n; // u turned a quarter turn
    double h;  // head length
};

bool diagramHeadFrame(QPointF end, QPointF from, double size, DiagramHeadFrame& frame) {
    const QPointF d = end - from;
    const double squared = d.x() * d.x() + d.y() * d.y();
    if (!(squared > 0))
        return false;
    const double length = std::sqrt(squared);
    frame.u = d / length;
    frame.n = QPointF(-frame.u.y(), frame.u.x());
    frame.h = 1.2 * size;
    return true;
}

QPainterPath closedHeadPolygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath DiagramArrowheads::trianglePath(QPointF e, QPointF from, double s) {
    DiagramHeadFrame f;
    if (!diagramHeadFrame(e, from, s, f))
        return {};
    return closedHeadPolygon({e + f.h * f.u, e + 0.5 * s * f.n, e - 0.5 * s * f.n});
}

QPainterPath DiagramArrowheads::diamondPath(QPointF e, QPointF from, double s) {
    DiagramHeadFrame f;
    if (!diagramHeadFrame(e, from, s, f))
        return {};
    const QPointF m = e - 0.5 * f.h * f.u;
    return closedHeadPolygon({e, m + 0.5 * s * f.n, e - f.h * f.u, m - 0.5 * s * f.n});
}

QPainterPath DiagramArrowheads::hollowTrianglePath(QPointF e, QPointF from, double s) {
    DiagramHeadFrame f;
    if (!diagramHeadFrame(e, from, s, f))
        return {};
    const QPointF t = e - f.h * f.u;
    return closedHeadPolygon({e, t + 0.6 * s * f.n, t - 0.6 * s * f.n});
}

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
        draw(DiagramArrowheads::trianglePath(end, from, size), headColor, std::max(0.25 * lineWidth, 0.5));
        return;
    case ArrowheadStyle::dot: {
        QPainterPath disc;
        disc.addEllipse(end, 0.35 * size, 0.35 * size);
        painter.fillPath(disc, headColor);
        return;
    }
    case ArrowheadStyle::filledDiamond:
        draw(DiagramArrowheads::diamondPath(end, from, size), headColor, std::max(0.25 * lineWidth, 0.5));
        return;
    case ArrowheadStyle::hollowDiamond:
        draw(DiagramArrowheads::diamondPath(end, from, size), canvasBgColor, std::max(lineWidth, 1.0));
        return;
    case ArrowheadStyle::hollowTriangle:
        draw(DiagramArrowheads::hollowTrianglePath(end, from, size), canvasBgColor, std::max(lineWidth, 1.0));
        return;
    }
}

} // namespace vorn
