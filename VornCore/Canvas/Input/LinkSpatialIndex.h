#pragma once

// The links of a canvas sorted into a uniform grid of world cells, so that a
// press looks at the few links near it instead of computing every link's
// curve. Built once from the links and the things their ends attach to; it
// answers for that content only, and whoever keeps one rebuilds it when a
// link or an end object changes.
//
// Each link is filed under the box of its shaft (source, shaft control,
// shaft target), which holds the whole shaft curve. A labelled link is also
// filed under a box that holds its label's hit zone at every zoom: the
// label's text measured once at its font size, doubled for hinting at other
// sizes; only the zoom-dependent hit padding is added at query time. Boxes
// too large for the grid, and labels long enough to wrap, are kept aside and
// returned by every query. Candidates are exactly what the box tests let
// through; the caller runs the exact tests on them.
//
// A plain value; any thread, once built.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/SpatialBoxGrid.h"
#include "VornCore/Canvas/Presentation/LinkCurve.h"
#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"
#include "VornCore/Document/Link.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn {

class LinkSpatialIndex {
public:
    static constexpr double cellSizeWorld = SpatialBoxGrid::cellSizeWorld;
    // Boxes covering more cells than this are kept aside.
    static constexpr std::int64_t maximumCellsPerBox = SpatialBoxGrid::maximumCellsPerBox;

    LinkSpatialIndex() = default;
    LinkSpatialIndex(std::span<const Link> links, const LinkEndpointIndex& ends);

    std::size_t size() const { return curves_.size(); }
    // The link's curve as computed at build time; nothing when it has none.
    const std::optional<LinkCurve>& curve(std::size_t linkIndex) const { return curves_[linkIndex]; }

    // Ascending indices of the links whose shaft box lies within reachWorld of the point.
    std::vector<std::size_t> curveCandidates(Point world, double reachWorld) const;
    // Ascending indices of the labelled links whose label box, grown by the
    // padding (world points), contains the point.
    std::vector<std::size_t> labelCandidates(Point world, Size paddingWorld) const;

private:
    std::vector<std::optional<LinkCurve>> curves_;
    SpatialBoxGrid shafts_;
    SpatialBoxGrid labels_;
};

} // namespace vorn
