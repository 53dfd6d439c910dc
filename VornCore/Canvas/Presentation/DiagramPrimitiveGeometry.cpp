#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"

namespace vorn::DiagramPrimitiveGeometry {

std::pair<Point, Point> segmentEndpoints(const DiagramPrimitive& p) {
    Point minCorner{p.bounds.minX(), p.bounds.minY()};
    Point maxCorner{p.bounds.maxX(), p.bounds.maxY()};
    if (p.kind == DiagramPrimitiveKind::group)
        return {minCorner, maxCorner};
    return {p.startPoint.value_or(minCorner), p.endPoint.value_or(maxCorner)};
}

} // namespace vorn::DiagramPrimitiveGeometry
