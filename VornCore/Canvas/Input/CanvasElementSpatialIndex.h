#pragma once

// The nodes, excerpts and marks of a canvas filed in spatial grids, so that
// a press tests the few of each near its point instead of every one. Built
// once from the presented nodes, the excerpts as drawn, the marks' hit
// targets and a lookup of the strokes (which gives the boxes of the ink
// marks); it answers for that content only, and whoever keeps one builds it
// again when any of it changes.
//
// Boxes: a node's bounds; an excerpt's bounds; a text mark's bounds; an ink
// mark's strokes, each stroke's sample box grown by half its width, united.
// A query grows them by the padding the hit tester adds at the press's zoom
// (plus a little for rounding). Candidates are exactly what the box tests let
// through, ascending by place in the arrays; the caller runs the exact tests.
//
// A plain value; any thread, once built.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/InkStrokeLookup.h"
#include "VornCore/Canvas/Input/SpatialBoxGrid.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"

#include <span>
#include <vector>

namespace vorn {

class CanvasElementSpatialIndex {
public:
    CanvasElementSpatialIndex() = default;
    CanvasElementSpatialIndex(std::span<const NoteNode> nodes, std::span<const Excerpt> annotationAnchors,
                              std::span<const MarkHitTarget> marks, const InkStrokeLookup& strokes);

    std::size_t nodeCount() const { return nodes_.size(); }
    std::size_t anchorCount() const { return anchors_.size(); }
    std::size_t markCount() const { return marks_.size(); }

    // Places of the nodes whose bounds grown by paddingWorld may contain the point.
    std::vector<std::size_t> nodeCandidates(Point world, double paddingWorld = 0) const;
    std::vector<std::size_t> anchorCandidates(Point world, double paddingWorld) const;
    std::vector<std::size_t> markCandidates(Point world, double paddingWorld) const;

private:
    SpatialBoxGrid nodes_;
    SpatialBoxGrid anchors_;
    SpatialBoxGrid marks_;
};

} // namespace vorn
