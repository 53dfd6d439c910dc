#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"

#include "VornCore/Document/NodeTitleFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn::DiagramPrimitiveGeometry {

namespace {

Point toView(Point p, double z, Size o) {
    return {p.x * z + o.width, p.y * z + o.height};
}

bool isBlank(const std::optional<QString>& title) {
    return !title || title->trimmed().isEmpty();
}

} // namespace

std::pair<Point, Point> segmentEndpoints(const DiagramPrimitive& p) {
    return p.segmentEndpoints();
}

Rect cullingWorldRect(const DiagramPrimitive& p, double margin) {
    Rect r = p.bounds;
    if (p.kind == DiagramPrimitiveKind::line) {
        const auto [s, e] = segmentEndpoints(p);
        r = Rect(std::min(s.x, e.x), std::min(s.y, e.y), std::abs(e.x - s.x), std::abs(e.y - s.y));
    }
    return r.insetBy(-margin, -margin);
}

Point titleAnchorWorld(const DiagramPrimitive& p) {
    if (p.kind == DiagramPrimitiveKind::group)
        return {p.bounds.minX() + groupTitleInsetWorld.width, p.bounds.minY() + groupTitleInsetWorld.height};
    const auto [s, e] = segmentEndpoints(p);
    // d points rightward, or downward on a vertical line.
    const bool forward = e.x > s.x || (e.x == s.x && e.y >= s.y);
    const Point d = forward ? e - s : s - e;
    const double theta = std::atan2(d.y, d.x);
    const Point mid = (s + e) / 2;
    return mid + Point{std::sin(theta), -std::cos(theta)} * titleAboveLineOffsetWorld;
}

double titleAngle(const DiagramPrimitive& p) {
    if (p.kind == DiagramPrimitiveKind::group)
        return 0;
    const auto [s, e] = segmentEndpoints(p);
    const double a = std::atan2(e.y - s.y, e.x - s.x);
    constexpr double half = std::numbers::pi / 2;
    if (a > half)
        return a - std::numbers::pi;
    if (a <= -half)
        return a + std::numbers::pi;
    return a;
}

Size measuredTitleSize(const std::optional<QString>& title, double zoomScale) {
    if (isBlank(title))
        return {};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const double pointSize = titleFontSizeWorld * zoomScale;
    if (pointSize > 0 && std::isfinite(pointSize))
        font.setPointSizeF(pointSize);
    font.setWeight(QFont::DemiBold);
    // One point is one view point on the 72-dpi measurement device.
    const QFontMetricsF metrics(font, NodeTitleFont::measurementDevice());
    const double wrap = std::max(titleWrapWidthWorld * zoomScale, 0.0);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, wrap, 1e9), Qt::TextWordWrap, *title);
    return Rect(box.x(), box.y(), box.width(), box.height()).integral().size;
}

std::optional<Rect> titleScreenFrame(const DiagramPrimitive& p, double z, Size o) {
    if (isBlank(p.title))
        return std::nullopt;
    const Size size = measuredTitleSize(p.title, z);
    if (!(size.width > 0 && size.height > 0))
        return std::nullopt;
    const Point a = toView(titleAnchorWorld(p), z, o);
    const double x = p.kind == DiagramPrimitiveKind::group ? a.x : a.x - size.width / 2;
    const double y = a.y - size.height / 2;
    return Rect(x, y, size.width, size.height).insetBy(-8 * z, -6 * z);
}

std::optional<QPainterPath> strokedHitPath(const DiagramPrimitive& p, double z, Size o) {
    if (p.kind == DiagramPrimitiveKind::group)
        return std::nullopt;
    const auto [s, e] = endpointRingCenters(p, z, o);
    QPainterPath segment;
    segment.moveTo(s.x, s.y);
    segment.lineTo(e.x, e.y);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(z * p.strokeWidth + 12, segmentTapHitWidth));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(0);
    // A zero-length segment would stroke to nothing; a tiny run keeps its round caps.
    if (s == e)
        segment.lineTo(e.x + 1e-9, e.y);
    return stroker.createStroke(segment);
}

std::pair<Point, Point> endpointRingCenters(const DiagramPrimitive& p, double z, Size o) {
    const auto [s, e] = segmentEndpoints(p);
    return {toView(s, z, o), toView(e, z, o)};
}

Rect endpointHitFrame(Point w, double z, Size o) {
    return Rect(w.x * z + o.width - endpointHitRadius, w.y * z + o.height - endpointHitRadius,
                2 * endpointHitRadius, 2 * endpointHitRadius);
}

std::vector<EndpointHitFrame> endpointHitFrames(const DiagramPrimitive& p, double z, Size o,
                                                bool isSelected) {
    if (!isSelected || p.kind == DiagramPrimitiveKind::group)
        return {};
    const auto [s, e] = segmentEndpoints(p);
    return {{DiagramPrimitiveEndpointRole::start, endpointHitFrame(s, z, o)},
            {DiagramPrimitiveEndpointRole::end, endpointHitFrame(e, z, o)}};
}

void updateEndpoint(DiagramPrimitive& p, DiagramPrimitiveEndpointRole role, Point w) {
    if (p.kind == DiagramPrimitiveKind::group)
        return;
    auto [s, e] = segmentEndpoints(p);
    (role == DiagramPrimitiveEndpointRole::start ? s : e) = w;
    p.startPoint = s;
    p.endPoint = e;
    p.bounds = Rect(std::min(s.x, e.x), std::min(s.y, e.y), std::max(1.0, std::abs(e.x - s.x)),
                    std::max(1.0, std::abs(e.y - s.y)));
}

Point snappedWorldPoint(Point moving, Point fixed, double thresholdDegrees) {
    const Point d = moving - fixed;
    const double length = d.length();
    if (length <= 1)
        return moving;
    const double a = std::atan2(d.y, d.x) * 180 / std::numbers::pi;
    const double r = std::round(a / 90) * 90; // halves away from zero
    if (std::abs(a - r) > thresholdDegrees)
        return moving;
    // Exact unit vectors: cos(90°) in floating point is not 0.
    constexpr Point axes[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const int quarter = ((static_cast<int>(r / 90) % 4) + 4) % 4;
    return fixed + axes[quarter] * length;
}

} // namespace vorn::DiagramPrimitiveGeometry
