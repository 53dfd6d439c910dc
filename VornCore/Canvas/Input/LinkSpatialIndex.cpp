#include "VornCore/Canvas/Input/LinkSpatialIndex.h"

#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Label text wraps at this many view points; at the largest zoom a label
// wider than this share of it in world points may wrap.
constexpr double linkIndexLabelWrapViewport = 10000;
constexpr double linkIndexLargestZoom = 5;
// Measured text at another size may be wider or taller than the scaled
// reference by hinting and rounding; the box allows twice the reference plus
// a few points.
constexpr double linkIndexLabelSizeSlack = 2;
constexpr double linkIndexLabelSlackPoints = 4;

std::int64_t linkCell(double v) {
    return static_cast<std::int64_t>(std::floor(v / LinkSpatialIndex::cellSizeWorld));
}

std::uint64_t linkCellKey(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx) << 32) ^
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy));
}

// Beyond this the cell numbers would not fit their integers; such boxes are
// kept aside (and so is the infinite rectangle).
constexpr double linkIndexCoordinateLimit = 1e12;

bool linkBoxIsFinite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.maxX()) &&
           std::isfinite(r.maxY());
}

bool linkBoxFitsGrid(double minX, double minY, double maxX, double maxY) {
    if (!(std::abs(minX) < linkIndexCoordinateLimit && std::abs(minY) < linkIndexCoordinateLimit &&
          std::abs(maxX) < linkIndexCoordinateLimit && std::abs(maxY) < linkIndexCoordinateLimit))
        return false;
    const double size = LinkSpatialIndex::cellSizeWorld;
    const double cells = (std::floor(maxX / size) - std::floor(minX / size) + 1) *
                         (std::floor(maxY / size) - std::floor(minY / size) + 1);
    return cells <= double(LinkSpatialIndex::maximumCellsPerBox);
}

} // namespace

void LinkSpatialIndex::Grid::insert(std::uint32_t link, const Rect& box) {
    boxes[link] = box;
    if (!linkBoxFitsGrid(box.minX(), box.minY(), box.maxX(), box.maxY())) {
        oversized.push_back(link);
        return;
    }
    const std::int64_t x0 = linkCell(box.minX()), x1 = linkCell(box.maxX());
    const std::int64_t y0 = linkCell(box.minY()), y1 = linkCell(box.maxY());
    for (std::int64_t cx = x0; cx <= x1; ++cx)
        for (std::int64_t cy = y0; cy <= y1; ++cy)
            cells[linkCellKey(cx, cy)].push_back(link);
}

std::vector<std::size_t> LinkSpatialIndex::Grid::query(Point p, double dx, double dy) const {
    std::vector<std::size_t> found;
    const auto test = [&](std::uint32_t link) {
        const Rect& b = boxes[link];
        // A box that is not finite is always a candidate: the exact test decides.
        if (!linkBoxIsFinite(b) ||
            (p.x >= b.minX() - dx && p.x <= b.maxX() + dx && p.y >= b.minY() - dy && p.y <= b.maxY() + dy))
            found.push_back(link);
    };
    for (std::uint32_t link : oversized)
        test(link);
    // Filed boxes all fit the grid; a query square that does not is answered
    // by a scan of every filed box.
    if (p.isFinite() && std::isfinite(dx) && std::isfinite(dy)) {
        if (linkBoxFitsGrid(p.x - dx, p.y - dy, p.x + dx, p.y + dy)) {
            const std::int64_t x0 = linkCell(p.x - dx), x1 = linkCell(p.x + dx);
            const std::int64_t y0 = linkCell(p.y - dy), y1 = linkCell(p.y + dy);
            for (std::int64_t cx = x0; cx <= x1; ++cx)
                for (std::int64_t cy = y0; cy <= y1; ++cy)
                    if (auto it = cells.find(linkCellKey(cx, cy)); it != cells.end())
                        for (std::uint32_t link : it->second)
                            test(link);
        } else {
            for (const auto& [key, links] : cells)
                for (std::uint32_t link : links)
                    test(link);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

LinkSpatialIndex::LinkSpatialIndex(std::span<const Link> links, const LinkEndpointIndex& ends) {
    curves_.reserve(links.size());
    shafts_.boxes.assign(links.size(), Rect::null());
    labels_.boxes.assign(links.size(), Rect::null());
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Link& link = links[i];
        const auto index = static_cast<std::uint32_t>(i);
        curves_.push_back(
            LinkGeometry::worldCurve(link, ends, std::nullopt, LinkGeometry::standardEndpointPadding));
        const auto& curve = curves_.back();
        if (!curve)
            continue;
        const Point a = curve->source, b = curve->shaftControl, c = curve->shaftTarget;
        shafts_.insert(index, Rect::fromPoints({std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})},
                                               {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})}));
        if (!link.label || link.label->trimmed().isEmpty())
            continue;
        // The anchor in world points: the view anchor at zoom 1 and no pan.
        const Point anchor =
            LinkGeometry::labelOriginScreenPoint(*curve, Size{}, link.style.labelPositionOffset, 1, Size{});
        const Size text = LinkGeometry::measuredLabelTextSize(*link.label, link.style.labelFontSize);
        const double width = text.width * linkIndexLabelSizeSlack + linkIndexLabelSlackPoints;
        const double height = text.height * linkIndexLabelSizeSlack + linkIndexLabelSlackPoints;
        if (!(width * linkIndexLargestZoom < linkIndexLabelWrapViewport)) {
            labels_.insert(index, Rect::infinite());
            continue;
        }
        labels_.insert(
            index, Rect(anchor.x - width / 2, anchor.y - height, width, height + linkIndexLabelSlackPoints));
    }
}

std::vector<std::size_t> LinkSpatialIndex::curveCandidates(Point world, double reachWorld) const {
    // A little over the reach: the exact test allows for rounding too.
    const double reach = reachWorld * 1.001 + 1e-6;
    return shafts_.query(world, reach, reach);
}

std::vector<std::size_t> LinkSpatialIndex::labelCandidates(Point world, Size paddingWorld) const {
    return labels_.query(world, paddingWorld.width, paddingWorld.height);
}

} // namespace vorn
