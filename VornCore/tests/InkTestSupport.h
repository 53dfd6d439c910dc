#pragma once

// Small builders of ink strokes for the input tests.

#include "VornCore/Ink/InkStroke.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace vorn::testing {

inline InkStroke makeStroke(const QString& id, const std::vector<Point>& points, double width = 4,
                            float pressure = 1) {
    InkStroke stroke;
    stroke.id = id;
    stroke.width = width;
    stroke.toolType = QStringLiteral("pen");
    for (Point p : points)
        stroke.samples.push_back({p, pressure, std::nullopt, std::nullopt, std::nullopt});
    return stroke;
}

// Evenly spaced samples from a to b, both ends included.
inline std::vector<Point> segmentPoints(Point a, Point b, int count) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back(a + (b - a) * (count == 1 ? 0.0 : double(i) / (count - 1)));
    return points;
}

inline std::vector<QString> idList(std::initializer_list<const char*> names) {
    std::vector<QString> out;
    for (const char* n : names)
        out.push_back(QString::fromLatin1(n));
    return out;
}

} // namespace vorn::testing
