#include "VornCore/Canvas/Input/CanvasElementSpatialIndex.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The exact tests grow a box by the padding in their own order of
// operations; the query allows for the rounding between the two.
std::vector<std::size_t> elementCandidates(const SpatialBoxGrid& grid, Point p, double padding) {
    const double slack = 1e-9 * (1 + std::abs(p.x) + std::abs(p.y) + std::abs(padding)) + 1e-9;
    const double reach = std::max(padding, 0.0) + slack;
    return grid.query(p, reach, reach);
}

} // namespace

CanvasElementSpatialIndex::CanvasElementSpatialIndex(std::span<const NoteNode> nodes,
                                                     std::span<const Excerpt> annotationAnchors,
                                                     std::span<const MarkHitTarget> marks,
                                                     const InkStrokeLookup& strokes)
    : nodes_(nodes.size()), anchors_(annotationAnchors.size()), marks_(marks.size()) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes_.insert(static_cast<std::uint32_t>(i), nodes[i].bounds);
    for (std::size_t i = 0; i < annotationAnchors.size(); ++i)
        anchors_.insert(static_cast<std::uint32_t>(i), annotationAnchors[i].bounds);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const MarkHitTarget& m = marks[i];
        if (m.kind != MarkKind::strokes) {
            marks_.insert(static_cast<std::uint32_t>(i), m.boundsWorld);
            continue;
        }
        // What the ink test reaches before its padding: the strokes found
        // for the mark's ids, a stroke without samples never.
        Rect box = Rect::null();
        bool notFinite = false;
        for (const QString& id : m.strokeIDs)
            for (const InkStrokeLookup::Entry& e : strokes.find(id)) {
                if (e.stroke->samples.empty())
                    continue;
                const double half = e.stroke->width * 0.5;
                if (!std::isfinite(half) || !std::isfinite(e.sampleBounds.minX()) ||
                    !std::isfinite(e.sampleBounds.maxX()) || !std::isfinite(e.sampleBounds.minY()) ||
                    !std::isfinite(e.sampleBounds.maxY())) {
                    notFinite = true;
                    continue;
                }
                const double grow = std::max(half, 0.0);
                box = box.united(e.sampleBounds.insetBy(-grow, -grow));
            }
        if (notFinite)
            box = Rect(NAN, NAN, NAN, NAN); // always a candidate
        if (!box.isNull() || notFinite)
            marks_.insert(static_cast<std::uint32_t>(i), box);
    }
}

std::vector<std::size_t> CanvasElementSpatialIndex::nodeCandidates(Point world, double paddingWorld) const {
    return elementCandidates(nodes_, world, paddingWorld);
}

std::vector<std::size_t> CanvasElementSpatialIndex::anchorCandidates(Point world, double paddingWorld) const {
    return elementCandidates(anchors_, world, paddingWorld);
}

std::vector<std::size_t> CanvasElementSpatialIndex::markCandidates(Point world, double paddingWorld) const {
    return elementCandidates(marks_, world, paddingWorld);
}

} // namespace vorn
