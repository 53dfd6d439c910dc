#include "Vorn/views/KitPainting.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    // The curve's reach along each edge, and the control distance from the
    // corner that puts the curve's midpoint where a circular arc of `radius`
    // would have it.
    const double reach = std::min(radius * 1.528, limit);
    const double r = reach / 1.528;
    const double control = std::max(0.0, (2.343 * r - reach) / 3.0);
    const double l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(ri - reach, t);
    path.cubicTo(ri - control, t, ri, t + control, ri, t + reach);
    path.lineTo(ri, b - reach);
    path.cubicTo(ri, b - control, ri - control, b, ri - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + control, b, l, b - control, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + control, l + control, t, l + reach, t);
    path.closeSubpath();
    return path;
}

namespace {

// Three box blurs approximate a Gaussian; on the alpha channel only, since
// the shadow is one colour.
void blurAlpha(std::vector<float>& alpha, int width, int height, int box) {
    if (box <= 0)
        return;
    std::vector<float> scratch(alpha.size());
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> float& {
                return horizontal ? alpha[static_cast<size_t>(line) * width + i]
                                  : alpha[static_cast<size_t>(i) * width + line];
            };
            auto out = [&](int i) -> float& {
                return horizontal ? scratch[static_cast<size_t>(line) * width + i]
                                  : scratch[static_cast<size_t>(i) * width + line];
            };
            double sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += (i >= 0 && i < length) ? at(i) : 0.0f;
            for (int i = 0; i < length; ++i) {
                out(i) = static_cast<float>(sum / (2 * box + 1));
                const int leaving = i - box;
                const int entering = i + box + 1;
                if (leaving >= 0)
                    sum -= at(leaving);
                if (entering < length)
                    sum += at(entering);
            }
        }
        alpha.swap(scratch);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

double deviceScale(const QPainter& painter) {
    if (!painter.isActive())
        return 1.0;
    const QTransform toDevice = painter.deviceTransform();
    const double scale = std::hypot(toDevice.m11(), toDevice.m12());
    return scale > 0 ? scale : 1.0;
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, double dx,
                 double dy) {
    const double dpr = deviceScale(painter);
    const QRectF bounds = shape.boundingRect().adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
    const int width = std::max(1, static_cast<int>(std::ceil(bounds.width() * dpr)));
    const int height = std::max(1, static_cast<int>(std::ceil(bounds.height() * dpr)));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    std::vector<float> alpha(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[static_cast<size_t>(y) * width + x] = line[x] / 255.0f;
    }
    // A blur radius of r spreads about r / 2 per box pass of three.
    blurAlpha(alpha, width, height, static_cast<int>(std::lround(radius * dpr / 2.0)));
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double a = alpha[static_cast<size_t>(y) * width + x] * color.alphaF();
            line[x] = qPremultiply(
                qRgba(color.red(), color.green(), color.blue(), static_cast<int>(a * 255 + 0.5)));
        }
    }
    shadow.setDevicePixelRatio(dpr);
    painter.drawImage(bounds.topLeft() + QPointF(dx, dy), shadow);
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
    const double half = width / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(
        continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

} // namespace vorn
