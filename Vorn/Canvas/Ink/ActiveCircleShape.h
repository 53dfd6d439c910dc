#pragma once

// The circle the pen is drawing right now: bounds in world points, its stroke
// colour and width, and when it was started.

#include "VornCore/Base/Geometry.h"

#include <QColor>
#include <QDateTime>

namespace vorn {

struct ActiveCircleShape {
    Rect bounds;
    QColor strokeColor;
    double strokeWidth = 0;
    QDateTime startTime;

    friend bool operator==(const ActiveCircleShape&, const ActiveCircleShape&) = default;
};

} // namespace vorn
