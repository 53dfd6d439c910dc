#include "VornCore/Canvas/Presentation/CanvasPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace vorn {

Rect normalizedCanvasNodeBounds(const Rect& r) {
    const double w = std::max(r.width(), 180.0);
    const double h = std::max(r.height(), 100.0);
    return Rect(r.midX() - 0.5 * w, r.midY() - 0.5 * h, w, h);
}

namespace CanvasContentFocus {

namespace {

using Cluster = std::vector<std::size_t>;

// Both searches below give the clusters in the same order, each with its
// members in the same order: a cluster starts at the first node not yet in
// one, and each member in turn adds, in ascending order, the nodes not yet in
// a cluster whose centre lies within the radius of its own. The member order
// matters: the union of their bounds is taken in that order, and rounding
// makes it order-dependent.
bool withinRadius(Point a, Point c, double radius2) {
    const Point d = a - c;
    return d.x * d.x + d.y * d.y <= radius2;
}

// Every search scans every node not yet in a cluster.
template <class Use>
void scanClusters(const std::vector<Point>& centers, double radius2, Use&& use) {
    Cluster unvisited(centers.size());
    for (std::size_t i = 0; i < centers.size(); ++i)
        unvisited[i] = i;
    while (!unvisited.empty()) {
        Cluster cluster{unvisited.front()};
        unvisited.erase(unvisited.begin());
        for (std::size_t k = 0; k < cluster.size() && !unvisited.empty(); ++k) {
            const Point c = centers[cluster[k]];
            std::size_t kept = 0;
            for (const std::size_t j : unvisited) {
                if (withinRadius(centers[j], c, radius2))
                    cluster.push_back(j);
                else
                    unvisited[kept++] = j;
            }
            unvisited.resize(kept);
        }
        use(std::move(cluster));
    }
}

// The centres in square cells of half the radius; a search scans only the
// nodes not yet in a cluster in the 7 × 7 cells around a member's cell.
// Centres within the radius of each other are at most two cells apart along
// each axis, three with rounding (a centre's cell number is exact to far less
// than a cell while it stays below 2^30, which the cell numbers are checked
// against). Declines (false, nothing used) where that does not hold: a
// radius that is not positive and finite, or a centre that is not finite or
// too far out for its radius.
constexpr int kCellReach = 3;
constexpr double kCellNumberLimit = 1 << 30;

template <class Use>
bool gridClusters(const std::vector<Point>& centers, double radius, double radius2, Use&& use) {
    if (!(radius > 0) || !std::isfinite(radius2) || !(radius2 > 0))
        return false;
    const double side = radius / 2;
    const std::size_t n = centers.size();
    std::vector<std::array<std::int64_t, 2>> cellOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double cx = std::floor(centers[i].x / side);
        const double cy = std::floor(centers[i].y / side);
        if (!(std::abs(cx) < kCellNumberLimit && std::abs(cy) < kCellNumberLimit))
            return false;
        cellOf[i] = {static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy)};
    }
    auto key = [](std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(cx + (std::int64_t{1} << 31)) << 32) |
               static_cast<std::uint64_t>(cy + (std::int64_t{1} << 31));
    };
    // Each cell's nodes in ascending order; nodes put in a cluster are
    // dropped from their cell as searches pass them.
    std::unordered_map<std::uint64_t, Cluster> cells;
    for (std::size_t i = 0; i < n; ++i)
        cells[key(cellOf[i][0], cellOf[i][1])].push_back(i);
    std::vector<char> clustered(n, 0);
    Cluster found;
    for (std::size_t first = 0; first < n; ++first) {
        if (clustered[first])
            continue;
        Cluster cluster{first};
        clustered[first] = 1;
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            const Point c = centers[cluster[k]];
            const auto [cx, cy] = cellOf[cluster[k]];
            found.clear();
            for (std::int64_t x = cx - kCellReach; x <= cx + kCellReach; ++x)
                for (std::int64_t y = cy - kCellReach; y <= cy + kCellReach; ++y) {
                    const auto cell = cells.find(key(x, y));
                    if (cell == cells.end())
                        continue;
                    Cluster& members = cell->second;
                    std::size_t kept = 0;
                    for (const std::size_t j : members) {
                        if (clustered[j])
                            continue;
                        if (withinRadius(centers[j], c, radius2))
                            found.push_back(j);
                        else
                            members[kept++] = j;
                    }
                    members.resize(kept);
                }
            std::sort(found.begin(), found.end());
            for (const std::size_t j : found)
                clustered[j] = 1;
            cluster.insert(cluster.end(), found.begin(), found.end());
        }
        use(std::move(cluster));
    }
    return true;
}

} // namespace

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
    std::vector<Point> centers;
    centers.reserve(nodes.size());
    for (const NoteNode& node : nodes)
        centers.push_back(node.bounds.center());
    Cluster best;
    double bestArea = std::numeric_limits<double>::max();
    auto unionOf = [&](const Cluster& members) {
        Rect u = Rect::null();
        for (std::size_t m : members)
            u = u.united(nodes[m].bounds);
        return u;
    };
    auto consider = [&](Cluster cluster) {
        const Rect u = unionOf(cluster);
        const double area = u.width() * u.height();
        if (cluster.size() > best.size() || (cluster.size() == best.size() && area < bestArea)) {
            best = std::move(cluster);
            bestArea = area;
        }
    };
    if (!gridClusters(centers, nodeClusterRadius, radius2, consider))
        scanClusters(centers, radius2, consider);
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
