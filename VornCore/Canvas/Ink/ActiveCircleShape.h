#pragma once

// The circle shown while a circle gesture is drawn: its bounding rectangle in
// world points, the colour and width of its line, and when it was made.

#include "VornCore/Base/Geometry.h"

#include <QColor>
#include <QDateTime>

namespace vorn {

struct ActiveCircleShape {
    Rect bounds;
    QColor strokeColor;
    double strokeWidth = 0;
    QDateTime startTime;

    ActiveCircleShape() = default;
    // Started now.
    ActiveCircleShape(Rect bounds_, QColor strokeColor_, double strokeWidth_)
        : bounds(bounds_), strokeColor(strokeColor_), strokeWidth(strokeWidth_),
          startTime(QDateTime::currentDateTimeUtc()) {}

    friend bool operator==(const ActiveCircleShape&, const ActiveCircleShape&) = default;
};

} // namespace vorn
