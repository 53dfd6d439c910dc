#include "VornCore/Canvas/Input/VornCircleGestureHandler.h"

namespace vorn {

std::vector<Point> VornCircleGestureHandler::pathWorld() const {
    std::vector<Point> points;
    points.reserve(samples.size());
    for (const auto& s : samples)
        points.push_back(s.point);
    return points;
}

} // namespace vorn
