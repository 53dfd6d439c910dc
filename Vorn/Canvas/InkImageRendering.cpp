#include "Vorn/Canvas/InkImageRendering.h"

#include "VornCore/Ink/StrokeGeometry.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

float inkImageUnitComponent(double c) {
    return std::isfinite(c) ? static_cast<float>(std::clamp(c, 0.0, 1.0)) : 0.0f;
}

QColor inkImageFillColor(const InkColor& c) {
    QColor color;
    color.setRgbF(inkImageUnitComponent(c.r), inkImageUnitComponent(c.g), inkImageUnitComponent(c.b),
                  inkImageUnitComponent(c.a));
    return color;
}

} // namespace

std::optional<QPainterPath> inkStrokePath(const InkStroke& stroke, Point origin) {
    const auto centerline =
        StrokeGeometry::densify(stroke.samples, static_cast<float>(stroke.width), inkOutlineStepWorld);
    const auto pairs = StrokeGeometry::expandToStrip(centerline);
    if (pairs.size() < 2)
        return std::nullopt;
    const auto at = [origin](const StrokeGeometry::StripVertex& v) {
        return QPointF(double(v.x) - origin.x, double(v.y) - origin.y);
    };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(at(pairs.front().left));
    for (std::size_t i = 1; i < pairs.size(); ++i)
        path.lineTo(at(pairs[i].left));
    for (std::size_t i = pairs.size(); i-- > 0;)
        path.lineTo(at(pairs[i].right));
    path.closeSubpath();
    return path;
}

QImage renderInkImage(const std::vector<InkStroke>& strokes, const Rect& worldRect, double scale) {
    const double width = worldRect.size.width;
    const double height = worldRect.size.height;
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return {};
    if (!std::isfinite(scale) || !(scale > 0) || !worldRect.origin.isFinite())
        return {};
    const int pixelWidth = static_cast<int>(std::ceil(width * scale));
    const int pixelHeight = static_cast<int>(std::ceil(height * scale));
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {}; // too large to allocate
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setClipRect(QRectF(0, 0, width, height));
    for (const InkStroke& stroke : strokes) {
        const auto path = inkStrokePath(stroke, worldRect.origin);
        if (!path)
            continue;
        painter.fillPath(*path, inkImageFillColor(stroke.color));
    }
    painter.end();
    return image;
}

} // namespace vorn
