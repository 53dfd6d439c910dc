#pragma once

// Geometry of ink selection in world points: whether a point lies on the
// selected strokes, whether a lasso polygon contains a point or catches a
// stroke or a node frame, selection bounds, and moving strokes.
//
// Every test is bounded so it can run on each press: the bounding-box test
// comes first, a stroke's distance is measured over at most about 256
// chords, and a lasso looks at no more than 39 samples of a stroke.
// A polygon is closed: its last point joins its first.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

namespace vorn::InkSampleSelection {

// True when the point is within width / 2 + paddingWorld of a selected stroke.
bool selectionContains(Point point, const QSet<QString>& selectedIDs, std::span<const InkStroke> in,
                       double paddingWorld);
// The test selectionContains makes of each selected stroke; false for no samples.
bool strokeContains(Point point, const InkStroke& stroke, double paddingWorld);
// Even-odd rule; points on the boundary are inside. Fewer than 3 points: false.
bool polygonContains(Point point, const std::vector<Point>& polygonWorld);
// The ids of the strokes the lasso catches, in stroke order.
QStringList selectStrokeIDs(const std::vector<Point>& in, std::span<const InkStroke> strokes);
bool strokeIntersects(const std::vector<Point>& polygonWorld, const InkStroke& stroke);
// Of the sample points, without the stroke's width; (0, 0, 0, 0) for no samples.
Rect boundingBox(const InkStroke& of);
inline Rect bounds(const InkStroke& of) {
    return boundingBox(of);
}
InkStroke translate(const InkStroke& stroke, Point by);
std::vector<InkStroke> translate(std::span<const InkStroke> strokes, const QSet<QString>& selectedIDs,
                                 Point by);
// Union of the boxes of the selected strokes that have samples; nothing when none has.
std::optional<Rect> selectionBounds(const QSet<QString>& selectedIDs, std::span<const InkStroke> in);
bool lassoSelects(const Rect& nodeBounds, const std::vector<Point>& polygonWorld);
// Distance to the polyline walked in chords of sampleStride(n, 256) samples;
// +∞ for no samples.
double distanceToStroke(Point point, const InkStroke& stroke);
// max(1, ⌈count / maxTests⌉); maxTests must be positive.
int sampleStride(int forSampleCount, int maxTests);

} // namespace vorn::InkSampleSelection
