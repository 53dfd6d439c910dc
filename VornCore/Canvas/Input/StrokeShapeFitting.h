#pragma once

// Shape measures of a stroke's polyline, in world points: an algebraic
// least-squares circle fit, a moment-based ellipse fit, a fit quality for
// each, the angle a loop sweeps around its centre, length, straightness,
// signed area, circularity, start angle and a closed-loop test.
//
// All are pure and never fail: degenerate input gives the neutral answer
// each function names (0, 1, false or nothing).

#include "VornCore/Base/Geometry.h"

#include <iosfwd>
#include <optional>
#include <vector>

namespace vorn {

struct CircleFit {
    Point center;
    double radius = 0;

    friend bool operator==(const CircleFit&, const CircleFit&) = default;
};

struct EllipseFit {
    Point center;         // the centroid of the points
    double semiMajor = 0; // never shorter than semiMinor
    double semiMinor = 0;
    double rotation = 0; // of the major axis from +x, radians

    friend bool operator==(const EllipseFit&, const EllipseFit&) = default;
};

std::ostream& operator<<(std::ostream& os, const CircleFit& fit);
std::ostream& operator<<(std::ostream& os, const EllipseFit& fit);

// Fits x² + y² + D·x + E·y + F = 0 by least squares. Nothing for fewer than 3
// points, a vanishing normal determinant (collinear points) or r² ≤ 0.
std::optional<CircleFit> fitCircle(const std::vector<Point>& points);
// 1 − rms radial residual / radius, in [0, 1]; 0 for no points or radius ≤ 0.
double circleFitQuality(const std::vector<Point>& points, Point center, double radius);
// 2π minus the largest angular gap between the points around the centre.
double angularCoverage(const std::vector<Point>& points, Point center);
// Second-moment fit; nothing for fewer than 5 points or a degenerate spread.
std::optional<EllipseFit> fitEllipse(const std::vector<Point>& points);
// 1 − rms radial residual / mean semi-axis, in [0, 1].
double ellipseFitQuality(const std::vector<Point>& points, const EllipseFit& fit);
// The axis-aligned box of the rotated ellipse.
Rect ellipseBounds(const EllipseFit& fit);
// Angle of start around center plus a quarter turn; with y down, 0 is the top.
double calculateVornStartAngle(Point start, Point center);
double polylineLength(const std::vector<Point>& points);
// |last − first| / length, at most 1; 1 for fewer than 2 points or no length.
double strokeStraightness(const std::vector<Point>& points);
// Signed shoelace area of the closed polygon; positive runs clockwise on a y-down screen.
double polygonArea(const std::vector<Point>& points);
// 4π·|area| / perimeter² of the closed polygon; a circle approaches 1.
double circularity(const std::vector<Point>& points);
bool isClosedLoop(const std::vector<Point>& points, double threshold);

} // namespace vorn
