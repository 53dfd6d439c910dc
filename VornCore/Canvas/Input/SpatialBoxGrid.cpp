#include "VornCore/Canvas/Input/SpatialBoxGrid.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

std::int64_t spatialGridCell(double v) {
    return static_cast<std::int64_t>(std::floor(v / SpatialBoxGrid::cellSizeWorld));
}

std::uint64_t spatialGridCellKey(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx) << 32) ^
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy));
}

// Beyond this the cell numbers would not fit their integers; such boxes are
// kept aside (and so is the infinite rectangle).
constexpr double spatialGridCoordinateLimit = 1e12;

bool spatialGridBoxIsFinite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.maxX()) &&
           std::isfinite(r.maxY());
}

bool spatialGridBoxFits(double minX, double minY, double maxX, double maxY) {
    if (!(std::abs(minX) < spatialGridCoordinateLimit && std::abs(minY) < spatialGridCoordinateLimit &&
          std::abs(maxX) < spatialGridCoordinateLimit && std::abs(maxY) < spatialGridCoordinateLimit))
        return false;
    const double size = SpatialBoxGrid::cellSizeWorld;
    const double cells = (std::floor(maxX / size) - std::floor(minX / size) + 1) *
                         (std::floor(maxY / size) - std::floor(minY / size) + 1);
    return cells <= double(SpatialBoxGrid::maximumCellsPerBox);
}

} // namespace

SpatialBoxGrid::SpatialBoxGrid(std::size_t count) : boxes_(count, Rect::null()) {}

void SpatialBoxGrid::insert(std::uint32_t item, const Rect& box) {
    boxes_[item] = box;
    if (!spatialGridBoxFits(box.minX(), box.minY(), box.maxX(), box.maxY())) {
        oversized_.push_back(item);
        return;
    }
    const std::int64_t x0 = spatialGridCell(box.minX()), x1 = spatialGridCell(box.maxX());
    const std::int64_t y0 = spatialGridCell(box.minY()), y1 = spatialGridCell(box.maxY());
    for (std::int64_t cx = x0; cx <= x1; ++cx)
        for (std::int64_t cy = y0; cy <= y1; ++cy)
            cells_[spatialGridCellKey(cx, cy)].push_back(item);
}

std::vector<std::size_t> SpatialBoxGrid::query(Point p, double dx, double dy) const {
    std::vector<std::size_t> found;
    const auto test = [&](std::uint32_t item) {
        const Rect& b = boxes_[item];
        // A box that is not finite is always a candidate: the exact test decides.
        if (!spatialGridBoxIsFinite(b) ||
            (p.x >= b.minX() - dx && p.x <= b.maxX() + dx && p.y >= b.minY() - dy && p.y <= b.maxY() + dy))
            found.push_back(item);
    };
    for (std::uint32_t item : oversized_)
        test(item);
    // Filed boxes all fit the grid; a query square that does not is answered
    // by a scan of every filed box.
    if (p.isFinite() && std::isfinite(dx) && std::isfinite(dy)) {
        if (spatialGridBoxFits(p.x - dx, p.y - dy, p.x + dx, p.y + dy)) {
            const std::int64_t x0 = spatialGridCell(p.x - dx), x1 = spatialGridCell(p.x + dx);
            const std::int64_t y0 = spatialGridCell(p.y - dy), y1 = spatialGridCell(p.y + dy);
            for (std::int64_t cx = x0; cx <= x1; ++cx)
                for (std::int64_t cy = y0; cy <= y1; ++cy)
                    if (auto it = cells_.find(spatialGridCellKey(cx, cy)); it != cells_.end())
                        for (std::uint32_t item : it->second)
                            test(item);
        } else {
            for (const auto& [key, items] : cells_)
                for (std::uint32_t item : items)
                    test(item);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace vorn
