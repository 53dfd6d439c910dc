#include "VornCore/Canvas/Presentation/CanvasPlacement.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vorn {

Rect normalizedCanvasNodeBounds(const Rect& r) {
    const double w = std::max(r.width(), 180.0);
    const double h = std::max(r.height(), 100.0);
    return Rect(r.midX() - 0.5 * w, r.midY() - 0.5 * h, w, h);
}

namespace CanvasContentFocus {

Point primaryContentFocusPoint(std::span<const NoteNode> nodes, std::span<const InkStroke> inkStrokes,
                               Point emptyFallback, double nodeClusterRadius) {
    if (nodes.empty()) {
        Rect box = Rect::null();
        bool any = false;
        for (const InkStroke& stroke : inkStrokes)
            for (const auto& sample : stroke.samples) {
                box = box.united(Rect(sample.point.x, sample.point.y, 0, 0));
                any = true;
            }
        return any ? box.center() : emptyFallback;
    }
    if (nodes.size() == 1)
        return nodes.front().bounds.center();

    const double radius2 = nodeClusterRadius * nodeClusterRadius;
    // The centres once, and the nodes not yet in a cluster in ascending
    // order: each search scans only those, in the order a scan of all nodes
    // would meet them, so clusters and their member order stay the same.
    std::vector<Point> centers;
    centers.reserve(nodes.size());
    for (const NoteNode& node : nodes)
        centers.push_back(node.bounds.center());
    std::vector<std::size_t> unvisited(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        unvisited[i] = i;
    std::vector<std::size_t> best;
    double bestArea = std::numeric_limits<double>::max();
    auto unionOf = [&](const std::vector<std::size_t>& members) {
        Rect u = Rect::null();
        for (std::size_t m : members)
            u = u.united(nodes[m].bounds);
        return u;
    };
    while (!unvisited.empty()) {
        std::vector<std::size_t> cluster{unvisited.front()};
        unvisited.erase(unvisited.begin());
        for (std::size_t k = 0; k < cluster.size() && !unvisited.empty(); ++k) {
            const Point c = centers[cluster[k]];
            std::size_t kept = 0;
            for (const std::size_t j : unvisited) {
                const Point d = centers[j] - c;
                if (d.x * d.x + d.y * d.y <= radius2)
                    cluster.push_back(j);
                else
                    unvisited[kept++] = j;
            }
            unvisited.resize(kept);
        }
        const Rect u = unionOf(cluster);
        const double area = u.width() * u.height();
        if (cluster.size() > best.size() || (cluster.size() == best.size() && area < bestArea)) {
            best = std::move(cluster);
            bestArea = area;
        }
    }
    return unionOf(best).center();
}

} // namespace CanvasContentFocus

namespace CanvasPlacement {

Point viewportCenterWorld(double zoomScale, Size panOffset, Size viewportSize) {
    if (viewportSize.width > 1 && viewportSize.height > 1) {
        const double z = std::max(zoomScale, 0.0001);
        return {(viewportSize.width * 0.5 - panOffset.width) / z,
                (viewportSize.height * 0.5 - panOffset.height) / z};
    }
    return CanvasWorldLayout::home;
}

void applyNodeCenter(NoteNode& node, Point center) {
    node.position = center;
    node.bounds.origin = {center.x - 0.5 * node.bounds.size.width, center.y - 0.5 * node.bounds.size.height};
}

Point suggestedNewNodeCenter(std::span<const NoteNode> existingNodes, std::span<const InkStroke>,
                             double zoomScale, Size panOffset, std::optional<Size> viewportSize,
                             std::optional<Point> explicitCenter) {
    if (explicitCenter)
        return *explicitCenter;
    const Size size = viewportSize && viewportSize->width > 1 ? *viewportSize : defaultViewportSize;
    const Point c = viewportCenterWorld(zoomScale, panOffset, size);
    if (existingNodes.empty())
        return c;
    double maxX = -std::numeric_limits<double>::infinity();
    double sumY = 0;
    for (const NoteNode& node : existingNodes) {
        maxX = std::max(maxX, node.position.x);
        sumY += node.position.y;
    }
    return {maxX + horizontalStackGap, sumY / double(existingNodes.size())};
}

Point fallbackScrollTarget(std::span<const NoteNode> nodes, std::span<const InkStroke> inkStrokes) {
    return CanvasContentFocus::primaryContentFocusPoint(nodes, inkStrokes, CanvasWorldLayout::home,
                                                        fallbackClusterRadius);
}

} // namespace CanvasPlacement

} // namespace vorn
