#pragma once

// Items of a canvas filed by their world boxes in a uniform grid of square
// cells, so that a press looks at the few items near it instead of every
// item. Items are numbered 0 … count − 1 (their places in the caller's
// array); an item is filed under one box, or not at all.
//
// A box covering more than maximumCellsPerBox cells, or with a coordinate
// beyond what the cell numbers hold (the infinite rectangle, a null or a
// non-finite box), is kept aside and tested by every query; a box that is
// not finite always passes the test, so the caller's exact test decides.
// A query answers exactly the filed items whose box, grown by (dx, dy) on
// each side, contains the point (edges included), in ascending order.
//
// A plain value; any thread, once built.

#include "VornCore/Base/Geometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vorn {

class SpatialBoxGrid {
public:
    static constexpr double cellSizeWorld = 512;
    static constexpr std::int64_t maximumCellsPerBox = 256;

    SpatialBoxGrid() = default;
    // A grid for `count` items, none filed.
    explicit SpatialBoxGrid(std::size_t count);

    std::size_t size() const { return boxes_.size(); }
    // Files the item under the box; an item is filed at most once.
    void insert(std::uint32_t item, const Rect& box);
    // The filed items whose box grown by (dx, dy) contains the point, ascending.
    std::vector<std::size_t> query(Point p, double dx, double dy) const;

private:
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> oversized_;
    std::vector<Rect> boxes_; // per item; null when not filed
};

} // namespace vorn
