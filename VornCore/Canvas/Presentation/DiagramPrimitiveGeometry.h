#pragma once

// Geometry of diagram primitives.

#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Geometry.h"

#include <utility>

namespace vorn::DiagramPrimitiveGeometry {

// The two world end points (start, end). A line without startPoint starts at
// the minimum corner of its bounds, one without endPoint ends at the maximum
// corner; a group runs from its minimum corner to its maximum corner.
std::pair<Point, Point> segmentEndpoints(const DiagramPrimitive& primitive);

} // namespace vorn::DiagramPrimitiveGeometry
