#include "VornCore/Document/LineLinkConversion.h"

namespace vorn::LineLinkConversion {

Link link(const DiagramPrimitive& line, LineEnd end, const NoteNode& node) {
    auto [start, finish] = line.segmentEndpoints();
    bool droppedStart = end == LineEnd::start;
    Point freeEnd = droppedStart ? finish : start;

    Link l;
    l.id = line.id;
    l.sourceNodeID = node.id;
    l.type = LinkType::dangling;
    l.targetPosition = freeEnd;
    l.label = line.title;
    l.labelOverrideVersion = 1;
    l.controlPointOffset = {};
    l.createdAt = Date::now();

    LinkStyle style;
    style.lineStyle = line.lineStyle;
    style.lineThickness = line.strokeWidth;
    style.sourceArrow = droppedStart ? line.sourceArrow : line.targetArrow;
    style.targetArrow = droppedStart ? line.targetArrow : line.sourceArrow;
    style.arrowheadStyle = line.arrowheadStyle;
    style.ensureVisibleEndpointHasMarker(ArrowheadStyle::arrow);
    style.colorOverride.reset();
    style.labelOffset = 12;
    style.labelFontSize = 12;
    style.labelPositionOffset = {};
    l.style = style;

    std::optional<LinkColor> ui = line.color ? Link::visualUIColor(*line.color) : std::nullopt;
    if (ui) {
        l.color = line.color->trimmed();
        l.style.colorOverride = *ui;
        l.strokeColorRole = LinkStrokeColorRole::fixed;
    } else {
        l.strokeColorRole = LinkStrokeColorRole::themeDefault;
    }
    return l;
}

DiagramPrimitive line(const Link& link, Point tailWorld, Point headWorld,
                      const std::optional<QString>& resolvedColorHex) {
    DiagramPrimitive p;
    if (link.type == LinkType::interfile && link.targetNodeID)
        p.savedRelation = SavedLineRelation{link.sourceNodeID, *link.targetNodeID, link.label};
    p.id = link.id;
    p.kind = DiagramPrimitiveKind::line;
    p.title = link.label;
    p.startPoint = tailWorld;
    p.endPoint = headWorld;
    p.bounds = Rect::fromPoints(tailWorld, headWorld);
    p.lineStyle = link.style.lineStyle;
    p.strokeWidth = link.style.lineThickness;
    p.fillOpacity = 0;
    p.arrowheadStyle = link.style.arrowheadStyle;
    p.sourceArrow = link.style.sourceArrow;
    p.targetArrow = link.style.targetArrow;
    p.createdAt = Date::now();
    p.modifiedAt = Date::now();
    if (resolvedColorHex)
        p.color = resolvedColorHex;
    else if (!link.followsThemeInk())
        p.color = Link::hexString(link.effectiveColor());
    return p;
}

} // namespace vorn::LineLinkConversion
