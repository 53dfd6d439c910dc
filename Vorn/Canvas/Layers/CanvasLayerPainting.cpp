#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"

#include <QDateTime>
#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vorn {

Point worldToView(Point p, double zoomScale, Size panOffset) {
    return {p.x * zoomScale + panOffset.width, p.y * zoomScale + panOffset.height};
}

QColor mixColor(const QColor& x, const QColor& y, double t) {
    const double k = t <= 0 ? 0 : std::min(t, 1.0);
    const QColor a = x.toRgb();
    const QColor b = y.toRgb();
    auto lerp = [k](double from, double to) { return static_cast<float>(from + (to - from) * k); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

HandleMetrics HandleMetrics::forZoom(double z) {
    if (z <= 0.85)
        return {8.5, 1.0625};
    return {std::clamp(10 * z, 8.0, 13.0), std::clamp(1.25 * z, 1.0, 2.0)};
}

QPen dashedPen(const QColor& color, double width, const std::vector<double>& dashes, double phase,
               Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    if (!dashes.empty() && width > 0) {
        QList<qreal> pattern;
        for (double d : dashes)
            pattern.append(d / width);
        pen.setDashPattern(pattern);
        pen.setDashOffset(phase / width);
    }
    return pen;
}

double wallClockSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void paintRegularGlass(QPainter& painter, const QPainterPath& shape, bool dark) {
    painter.fillPath(shape, dark ? QColor(0x2C, 0x2C, 0x2E, 200) : QColor(0xF7, 0xF7, 0xF7, 210));
    painter.strokePath(shape, QPen(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 20), 0.5));
}

QFont fontInViewPoints(QFont font, double points, const QPaintDevice* device) {
    const double dpi = device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : 72.0;
    if (points > 0 && std::isfinite(points))
        font.setPointSizeF(points * 72.0 / dpi);
    return font;
}

} // namespace vorn
