#pragma once

// The eraser removes whole ink strokes: every stroke the eraser circle
// touches goes, none is cut. A stroke is touched when the circle comes
// within the stroke's pressure-dependent half width of its polyline.
// Coordinates are world points.
//
// An eraser step runs on every pen move, so it names what goes instead of
// copying what stays: most steps remove nothing, and the owner of the
// strokes takes the removed ones out in place (removeErased), moving the
// rest rather than copying them.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <QStringList>
#include <cstddef>
#include <span>
#include <vector>

namespace vorn::VectorEraser {

struct Result {
    std::vector<std::size_t> removedIndices; // into the input, ascending
    QStringList removedStrokeIDs;            // in input order, one per index

    friend bool operator==(const Result&, const Result&) = default;
};

// r / z for a positive finite zoom; r unchanged for any other zoom; 0 for r ≤ 0 or NaN.
double worldRadius(double forViewportRadius, double zoomScale);
// The strokes the circle touches; nothing for radius ≤ 0 or NaN.
Result erasingStrokes(std::span<const InkStroke> in, Point center, double radius);
// Takes the erased strokes out of the array they were found in; the rest
// keep their order. `erased` must come from erasingStrokes over `strokes`.
void removeErased(std::vector<InkStroke>& strokes, const Result& erased);
// A stroke whose sample box (grown by half its base width) is out of reach is
// rejected before its segments are measured; otherwise every segment is
// visited until the first that touches.
bool strokeIntersectsCircle(const InkStroke& stroke, Point center, double radius);

} // namespace vorn::VectorEraser
