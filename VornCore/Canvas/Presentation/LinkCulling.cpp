#include "VornCore/Canvas/Presentation/LinkCulling.h"
#include "VornCore/Base/UUIDText.h"

#include <algorithm>
#include <limits>

namespace vorn::LinkGeometry {

namespace {

template <class T>
const T* findByID(std::span<const T> items, const std::optional<QUuid>& id) {
    if (!id)
        return nullptr;
    auto it = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == *id; });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

std::optional<Rect> cullingWorldRect(const Link& link, std::span<const NoteNode> nodes,
                                     std::span<const Excerpt> annotationAnchors,
                                     std::span<const MarkHitTarget> marks, double margin) {
    const NoteNode* source = findByID(nodes, std::optional(link.sourceNodeID));
    if (!source)
        return std::nullopt;
    Rect rect = source->bounds;
    if (const NoteNode* node = findByID(nodes, link.targetNodeID))
        rect = rect.united(node->bounds);
    else if (const MarkHitTarget* mark = findByID(marks, link.targetMarkID))
        rect = rect.united(mark->boundsWorld);
    else if (const Excerpt* anchor = findByID(annotationAnchors, link.targetAnchorID))
        rect = rect.united(anchor->bounds);
    else if (link.targetPosition)
        rect = rect.united(Rect(link.targetPosition->x, link.targetPosition->y, 0, 0));
    return rect.insetBy(-margin, -margin);
}

std::vector<Point> clusterSamplePoints(const Rect& r) {
    if (r.isNull() || r.isEmpty())
        return {};
    return {{r.midX(), r.midY()},
            {r.minX(), r.midY()},
            {r.maxX(), r.midY()},
            {r.midX(), r.minY()},
            {r.midX(), r.maxY()}};
}

double minDistanceFromClusterToDanglingEndpoint(const Rect& clusterBounds, Point targetWorld) {
    double best = std::numeric_limits<double>::max();
    for (Point p : clusterSamplePoints(clusterBounds))
        best = std::min(best, p.distance(targetWorld));
    return best;
}

double danglingEndpointAnnotationThresholdWorld(double zoomScale) {
    return 36 / std::max(zoomScale, 0.0001);
}

std::optional<DanglingEndpointMatch> nearestDanglingEndpointForWritingCluster(const Rect& clusterBounds,
                                                                              std::span<const Link> links,
                                                                              double thresholdWorld) {
    if (clusterBounds.isNull() || clusterBounds.isEmpty())
        return std::nullopt;
    std::optional<DanglingEndpointMatch> kept;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Link& link = links[i];
        if (link.type != LinkType::dangling || !link.targetPosition)
            continue;
        const double d = minDistanceFromClusterToDanglingEndpoint(clusterBounds, *link.targetPosition);
        if (!(d <= thresholdWorld))
            continue;
        if (!kept || d < kept->distance ||
            (d == kept->distance && UUIDText::upperCase(link.id) < UUIDText::upperCase(kept->linkID)))
            kept = DanglingEndpointMatch{static_cast<int>(i), link.id, d};
    }
    return kept;
}

} // namespace vorn::LinkGeometry
