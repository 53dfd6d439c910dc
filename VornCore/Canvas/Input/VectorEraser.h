#pragma once

// The eraser removes whole ink strokes: every stroke the eraser circle
// touches goes, none is cut. A stroke is touched when the circle comes
// within the stroke's pressure-dependent half width of its polyline.
// Coordinates are world points.

#include "VornCore/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <QStringList>
#include <span>
#include <vector>

namespace vorn::VectorEraser {

struct Result {
    std::vector<InkStroke> strokes; // the strokes that remain, in input order
    QStringList removedStrokeIDs;   // in input order

    friend bool operator==(const Result&, const Result&) = default;
};

// r / z for a positive finite zoom; r unchanged for any other zoom; 0 for r ≤ 0 or NaN.
double worldRadius(double forViewportRadius, double zoomScale);
// Visits every segment until the first that touches; no bounding-box pre-test.
Result erasingStrokes(std::span<const InkStroke> in, Point center, double radius);
bool strokeIntersectsCircle(const InkStroke& stroke, Point center, double radius);

} // namespace vorn::VectorEraser
