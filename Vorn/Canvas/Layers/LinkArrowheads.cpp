#include "Vorn/Canvas/Layers/LinkArrowheads.h"

#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

#include <QPolygonF>
#include <cmath>
#include <optional>

namespace vorn {

namespace {

struct HeadFrame {
    QPointF u; // unit direction from `from` to `end`
    QPointF n; // u turned a quarter turn
    double h;  // head length
};

std::optional<HeadFrame> headFrame(QPointF end, QPointF from, double size) {
    const QPointF d = end - from;
    const double squared = d.x() * d.x() + d.y() * d.y();
    if (!(squared > 0))
        return std::nullopt;
    const QPointF u = d / std::sqrt(squared);
    return HeadFrame{u, QPointF(-u.y(), u.x()), LinkGeometry::arrowLength(size)};
}

QPainterPath polygonPath(const QPolygonF& points) {
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath arrowheadTrianglePath(QPointF end, QPointF from, double size) {
    const auto f = headFrame(end, from, size);
    if (!f)
        return {};
    return polygonPath({end + f->h * f->u, end + 0.5 * size * f->n, end - 0.5 * size * f->n});
}

QPainterPath arrowheadDiamondPath(QPointF end, QPointF from, double size) {
    const auto f = headFrame(end, from, size);
    if (!f)
        return {};
    const QPointF m = end - 0.5 * f->h * f->u;
    return polygonPath({end, m + 0.5 * size * f->n, end - f->h * f->u, m - 0.5 * size * f->n});
}

QPainterPath arrowheadHollowTrianglePath(QPointF end, QPointF from, double size) {
    const auto f = headFrame(end, from, size);
    if (!f)
        return {};
    const QPointF t = end - f->h * f->u;
    return polygonPath({end, t + 0.6 * size * f->n, t - 0.6 * size * f->n});
}

} // namespace vorn
