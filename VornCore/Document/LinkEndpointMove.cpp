#include "VornCore/Document/LinkEndpointMove.h"

namespace vorn::LinkEndpointMove {

std::optional<Link> head(const Link& link, const NoteNode& onto) {
    if (onto.id == link.sourceNodeID)
        return std::nullopt;
    Link l = link;
    l.targetNodeID = onto.id;
    l.targetAnchorID.reset();
    l.targetMarkID.reset();
    l.targetPosition.reset();
    l.type = LinkType::interfile;
    if (link.type == LinkType::dangling)
        l.style = LinkStyle::defaultFor(LinkType::interfile);
    return l;
}

Link headOntoExcerpt(const Link& link, const QUuid& excerptID) {
    Link l = link;
    l.type = LinkType::annotation;
    l.targetAnchorID = excerptID;
    l.targetMarkID.reset();
    l.targetNodeID.reset();
    l.targetPosition.reset();
    return l;
}

Link headOntoMark(const Link& link, const QUuid& markID) {
    Link l = link;
    l.type = LinkType::annotation;
    l.targetMarkID = markID;
    l.targetAnchorID.reset();
    l.targetNodeID.reset();
    l.targetPosition.reset();
    return l;
}

Link headToOpenSpace(const Link& link, Point point) {
    Link l = link;
    l.type = LinkType::dangling;
    l.targetPosition = point;
    l.targetNodeID.reset();
    l.targetAnchorID.reset();
    l.targetMarkID.reset();
    if (link.type != LinkType::dangling)
        l.style = LinkStyle::defaultFor(LinkType::dangling);
    return l;
}

std::optional<Link> tail(const Link& link, const NoteNode& onto) {
    if (link.targetNodeID && *link.targetNodeID == onto.id)
        return std::nullopt;
    Link l = link;
    l.sourceNodeID = onto.id;
    return l;
}

} // namespace vorn::LinkEndpointMove
