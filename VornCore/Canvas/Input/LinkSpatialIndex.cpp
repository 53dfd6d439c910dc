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

} // namespace

LinkSpatialIndex::LinkSpatialIndex(std::span<const Link> links, const LinkEndpointIndex& ends) {
    curves_.reserve(links.size());
    shafts_ = SpatialBoxGrid(links.size());
    labels_ = SpatialBoxGrid(links.size());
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
