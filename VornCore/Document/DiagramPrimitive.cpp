#include "VornCore/Document/DiagramPrimitive.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <cmath>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

DiagramPrimitive DiagramPrimitive::line(const QUuid& id, double x1, double y1, double x2, double y2,
                                        std::optional<QString> title, std::optional<QString> color,
                                        LineStyle lineStyle, double strokeWidth,
                                        ArrowheadStyle arrowheadStyle, bool sourceArrow, bool targetArrow,
                                        std::optional<SavedLineRelation> savedRelation) {
    DiagramPrimitive p;
    p.id = id;
    p.createdAt = Date::now();
    p.modifiedAt = Date::now();
    p.kind = DiagramPrimitiveKind::line;
    p.startPoint = Point{x1, y1};
    p.endPoint = Point{x2, y2};
    p.bounds = Rect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
    p.title = std::move(title);
    p.color = std::move(color);
    p.lineStyle = lineStyle;
    p.strokeWidth = strokeWidth;
    p.arrowheadStyle = arrowheadStyle;
    p.sourceArrow = sourceArrow;
    p.targetArrow = targetArrow;
    p.savedRelation = std::move(savedRelation);
    p.fillOpacity = 0;
    return p;
}

DiagramPrimitive DiagramPrimitive::line(DiagramDividerOrientation orientation, double x, double y,
                                        double length, std::optional<QString> title,
                                        std::optional<QString> color, LineStyle lineStyle,
                                        double strokeWidth) {
    DiagramPrimitive p;
    p.id = QUuid::createUuid();
    p.createdAt = Date::now();
    p.modifiedAt = Date::now();
    p.kind = DiagramPrimitiveKind::line;
    p.startPoint = Point{x, y};
    if (orientation == DiagramDividerOrientation::vertical) {
        p.endPoint = Point{x, y + length};
        p.bounds = Rect(x, std::min(y, y + length), 0, std::abs(length));
    } else {
        p.endPoint = Point{x + length, y};
        p.bounds = Rect(std::min(x, x + length), y, std::abs(length), 0);
    }
    p.title = std::move(title);
    p.color = std::move(color);
    p.lineStyle = lineStyle;
    p.strokeWidth = strokeWidth;
    return p;
}

DiagramPrimitive DiagramPrimitive::group(std::optional<QString> title, double x, double y, double width,
                                         double height, std::optional<QString> color, LineStyle lineStyle,
                                         double strokeWidth, double fillOpacity) {
    DiagramPrimitive p;
    p.id = QUuid::createUuid();
    p.createdAt = Date::now();
    p.modifiedAt = Date::now();
    p.kind = DiagramPrimitiveKind::group;
    p.bounds = Rect(x, y, width, height);
    p.title = std::move(title);
    p.color = std::move(color);
    p.lineStyle = lineStyle;
    p.strokeWidth = strokeWidth;
    p.fillOpacity = fillOpacity;
    return p;
}

void DiagramPrimitive::markModified() {
    modifiedAt = Date::now();
}

std::pair<Point, Point> DiagramPrimitive::segmentEndpoints() const {
    const Point minCorner{bounds.minX(), bounds.minY()};
    const Point maxCorner{bounds.maxX(), bounds.maxY()};
    if (kind == DiagramPrimitiveKind::group)
        return {minCorner, maxCorner};
    return {startPoint.value_or(minCorner), endPoint.value_or(maxCorner)};
}

bool DiagramPrimitive::drawsEndpointRing(DiagramPrimitiveEndpointRole at) const {
    if (kind == DiagramPrimitiveKind::group || arrowheadStyle == ArrowheadStyle::none)
        return true;
    return at == DiagramPrimitiveEndpointRole::start ? !sourceArrow : !targetArrow;
}

void JSONCoder<DiagramPrimitive>::encode(const DiagramPrimitive& p, const JSONEncoder& e,
                                         nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", p.id);
    w.set("kind", p.kind);
    w.setIfPresent("title", p.title);
    w.set("bounds", p.bounds);
    w.setIfPresent("startPoint", p.startPoint);
    w.setIfPresent("endPoint", p.endPoint);
    w.setIfPresent("color", p.color);
    w.set("lineStyle", p.lineStyle);
    w.set("strokeWidth", p.strokeWidth);
    w.set("fillOpacity", p.fillOpacity);
    w.set("arrowheadStyle", p.arrowheadStyle);
    w.set("sourceArrow", p.sourceArrow);
    w.set("targetArrow", p.targetArrow);
    w.setIfPresent("savedRelation", p.savedRelation);
    w.set("createdAt", p.createdAt);
    w.set("modifiedAt", p.modifiedAt);
}

std::expected<DiagramPrimitive, JSONError> JSONCoder<DiagramPrimitive>::decode(const nlohmann::json& v,
                                                                               const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "DiagramPrimitive"));
    DiagramPrimitive p;
    VORN_TRY(p.id, r.required<QUuid>("id"));
    VORN_TRY(p.kind, r.required<DiagramPrimitiveKind>("kind"));
    VORN_TRY(p.title, r.optional<QString>("title"));
    VORN_TRY(p.bounds, r.required<Rect>("bounds"));
    VORN_TRY(p.startPoint, r.optional<Point>("startPoint"));
    VORN_TRY(p.endPoint, r.optional<Point>("endPoint"));
    VORN_TRY(p.color, r.optional<QString>("color"));
    VORN_TRY(p.lineStyle, r.required<LineStyle>("lineStyle"));
    VORN_TRY(p.strokeWidth, r.required<double>("strokeWidth"));
    VORN_TRY(p.fillOpacity, r.required<double>("fillOpacity"));
    VORN_TRY(p.arrowheadStyle, r.optional<ArrowheadStyle>("arrowheadStyle", ArrowheadStyle::none));
    VORN_TRY(p.sourceArrow, r.optional<bool>("sourceArrow", false));
    VORN_TRY(p.targetArrow, r.optional<bool>("targetArrow", false));
    VORN_TRY(p.savedRelation, r.optional<SavedLineRelation>("savedRelation"));
    VORN_TRY(p.createdAt, r.required<Date>("createdAt"));
    VORN_TRY(p.modifiedAt, r.required<Date>("modifiedAt"));
    return p;
}

std::ostream& operator<<(std::ostream& os, const DiagramPrimitive& p) {
    auto text = JSONCodingService().compactEncoder().encode(p);
    return os << (text ? *text : text.error().message());
}

} // namespace vorn
