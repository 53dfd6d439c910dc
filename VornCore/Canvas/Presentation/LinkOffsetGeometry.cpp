#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include "VornCore/Document/NodeTitleFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <ostream>

namespace vorn {

namespace {

double clampComponent(double c, double bound) {
    return std::clamp(c, -bound, bound);
}

double rubberBand(double c, double b) {
    if (b <= 0)
        return 0;
    if (std::abs(c) <= b)
        return c;
    const double sign = c >= 0 ? 1.0 : -1.0;
    return sign * (b + LinkOffsetBounds::rubberBandResistance *
                           std::min(LinkOffsetBounds::rubberBandMaxOvershoot, std::abs(c) - b));
}

Point labelAnchorScreen(const LinkCurve& curve, Size rawOffset, double zoomScale, Size panOffset) {
    const double chord = (curve.target - curve.source).length();
    const Size settled = LinkGeometry::settledOffset(rawOffset, LinkOffsetBounds::label(chord),
                                                     LinkGeometry::offsetAxis(curve.source, curve.target));
    return {panOffset.width + zoomScale * (curve.midpoint.x + settled.width),
            panOffset.height + zoomScale * (curve.midpoint.y + settled.height)};
}

} // namespace

LinkOffsetBounds LinkOffsetBounds::label(double chordLength) {
    double parallel = std::min(std::max(chordLength * 0.5 - labelEndMargin, 0.0), labelParallelMax);
    if (std::isnan(parallel))
        parallel = 0;
    return {parallel, labelPerpendicularMax};
}

std::ostream& operator<<(std::ostream& os, const LinkOffsetBounds& b) {
    return os << "LinkOffsetBounds{" << b.parallel << ", " << b.perpendicular << "}";
}

namespace LinkGeometry {

std::optional<LinkOffsetAxis> offsetAxis(Point source, Point target) {
    const Point d = target - source;
    const double len = d.length();
    if (!(len > 0.001))
        return std::nullopt;
    const Point u = d / len;
    return LinkOffsetAxis{u, {-u.y, u.x}};
}

std::pair<double, double> decomposeOffset(Size o, const LinkOffsetAxis& axis) {
    return {o.width * axis.parallel.x + o.height * axis.parallel.y,
            o.width * axis.perpendicular.x + o.height * axis.perpendicular.y};
}

Size composeOffset(double p, double q, const LinkOffsetAxis& axis) {
    const Point v = axis.parallel * p + axis.perpendicular * q;
    return {v.x, v.y};
}

Size hardClampOffset(Size offset, const LinkOffsetBounds& bounds, const LinkOffsetAxis& axis) {
    const auto [p, q] = decomposeOffset(offset, axis);
    return composeOffset(clampComponent(p, bounds.parallel), clampComponent(q, bounds.perpendicular), axis);
}

Size rubberBandOffset(Size offset, const LinkOffsetBounds& bounds, const LinkOffsetAxis& axis) {
    const auto [p, q] = decomposeOffset(offset, axis);
    return composeOffset(rubberBand(p, bounds.parallel), rubberBand(q, bounds.perpendicular), axis);
}

Size hardClampOffsetIsotropic(Size offset, double maxOffset) {
    return {clampComponent(offset.width, maxOffset), clampComponent(offset.height, maxOffset)};
}

Size settledOffset(Size raw, const LinkOffsetBounds& bounds, const std::optional<LinkOffsetAxis>& axis) {
    if (axis)
        return hardClampOffset(raw, bounds, *axis);
    return hardClampOffsetIsotropic(raw, std::max(bounds.parallel, bounds.perpendicular));
}

Size displayOffset(Size raw, const LinkOffsetBounds& bounds, const std::optional<LinkOffsetAxis>& axis) {
    if (axis)
        return rubberBandOffset(raw, bounds, *axis);
    return hardClampOffsetIsotropic(raw, std::max(bounds.parallel, bounds.perpendicular));
}

Size updatedControlPointOffset(Size current, Point screenDelta, double zoomScale, double maxOffset) {
    return hardClampOffsetIsotropic(
        {current.width + screenDelta.x / zoomScale, current.height + screenDelta.y / zoomScale}, maxOffset);
}

Point labelOriginScreenPoint(const LinkCurve& curve, Size textSizeViewport, Size labelOffsetWorld,
                             double zoomScale, Size panOffset) {
    const Point a = labelAnchorScreen(curve, labelOffsetWorld, zoomScale, panOffset);
    return {a.x - textSizeViewport.width / 2, a.y - textSizeViewport.height};
}

Size measuredLabelTextSize(const QString& text, double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (pointSize > 0 && std::isfinite(pointSize))
        font.setPointSizeF(pointSize);
    font.setWeight(QFont::Medium);
    // One point is one view point on the 72-dpi measurement device.
    const QFontMetricsF metrics(font, NodeTitleFont::measurementDevice());
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 10000, 1e9), Qt::TextWordWrap, text);
    const Rect r = Rect(box.x(), box.y(), box.width(), box.height()).integral();
    return r.size;
}

namespace {

std::optional<Rect> labelHitZone(const Link& link, const std::optional<LinkCurve>& curve, double zoomScale,
                                 Size panOffset, const std::optional<QString>& labelTextForMeasurement,
                                 Size hitPadding, Size emptyMinScreenSize) {
    if (!curve)
        return std::nullopt;
    const Point a = labelAnchorScreen(*curve, link.style.labelPositionOffset, zoomScale, panOffset);
    const std::optional<QString>& text = labelTextForMeasurement ? labelTextForMeasurement : link.label;
    if (!text || text->isEmpty())
        return Rect::centered(a, emptyMinScreenSize);
    const Size s = measuredLabelTextSize(*text, zoomScale * link.style.labelFontSize);
    return Rect(a.x - s.width / 2, a.y - s.height, s.width, s.height)
        .insetBy(-hitPadding.width, -hitPadding.height);
}

} // namespace

std::optional<Rect> labelHitZoneScreenFrame(const Link& link, std::span<const NoteNode> nodes,
                                            std::span<const Excerpt> annotationAnchors,
                                            std::span<const MarkHitTarget> marks, double zoomScale,
                                            Size panOffset,
                                            const std::optional<QString>& labelTextForMeasurement,
                                            Size hitPadding, Size emptyMinScreenSize) {
    return labelHitZone(
        link, worldCurve(link, nodes, annotationAnchors, marks, std::nullopt, standardEndpointPadding),
        zoomScale, panOffset, labelTextForMeasurement, hitPadding, emptyMinScreenSize);
}

std::optional<Rect> labelHitZoneScreenFrame(const Link& link, const LinkEndpointIndex& ends, double zoomScale,
                                            Size panOffset,
                                            const std::optional<QString>& labelTextForMeasurement,
                                            Size hitPadding, Size emptyMinScreenSize) {
    return labelHitZone(link, worldCurve(link, ends, std::nullopt, standardEndpointPadding), zoomScale,
                        panOffset, labelTextForMeasurement, hitPadding, emptyMinScreenSize);
}

std::optional<Rect> labelHitZoneScreenFrame(const Link& link, const std::optional<LinkCurve>& curve,
                                            double zoomScale, Size panOffset,
                                            const std::optional<QString>& labelTextForMeasurement,
                                            Size hitPadding, Size emptyMinScreenSize) {
    return labelHitZone(link, curve, zoomScale, panOffset, labelTextForMeasurement, hitPadding,
                        emptyMinScreenSize);
}

} // namespace LinkGeometry

} // namespace vorn
