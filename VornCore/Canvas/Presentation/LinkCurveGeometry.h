#pragma once

// How a link's curve is derived from the canvas document: where it leaves
// its source node and meets its target, the clearances kept off the frames
// and arrowheads, the user's bend and its limit (the curve never doubles back
// into a frame), the held-back end of annotation links and the largest
// arrowheads that fit at each end. World points throughout; pure functions.

#include "VornCore/Canvas/Presentation/LinkCurve.h"
#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"

#include <optional>
#include <span>

namespace vorn::LinkGeometry {

constexpr double arrowheadWorldSize = 8;
constexpr double bareEndInset = 4.4;
constexpr double handleRadiusViewport = 7;
constexpr double annotationEndGap = 10;
constexpr double arrowLengthFactor = 1.2;
// An arrowhead may fill at most this share of the free distance at its end.
constexpr double arrowFitFactor = 0.8;
constexpr double standardEndpointPadding = 8;

// The link's curve, or nothing when its source node is not among the nodes or
// its target resolves to nothing. Targets are tried in the order node, mark,
// anchor, position; an identifier that is set but not found falls through.
// A source override replaces the source node by a bare point (a dragged end).
std::optional<LinkCurve> worldCurve(const Link& link, std::span<const NoteNode> nodes,
                                    std::span<const Excerpt> annotationAnchors,
                                    std::span<const MarkHitTarget> marks,
                                    std::optional<Point> sourcePositionOverride = std::nullopt,
                                    double padding = standardEndpointPadding);
// The same curve with the ends looked up in an index, for passes over many links.
std::optional<LinkCurve> worldCurve(const Link& link, const LinkEndpointIndex& ends,
                                    std::optional<Point> sourcePositionOverride = std::nullopt,
                                    double padding = standardEndpointPadding);

double arrowLength(double size);
double arrowheadTailClearance(ArrowheadStyle style);
// base + the arrowhead's clearance when the end shows an arrow, else + 4.4.
double endpointPadding(const Link& link, EndpointRole endpoint, double base);
double annotationEndpointGapWorld(LinkType type);
// Moves the endpoint toward the control point by min(by, half their distance).
Point insetEndpoint(Point endpoint, Point towardControlPoint, double by);
Point quadraticPoint(double t, Point p0, Point p1, Point p2);
double quadraticTangentAngle(double at, Point p0, Point p1, Point p2);
// The control point of the quadratic from source to target through `through` at t = 0.5.
Point controlPoint(Point passingThrough, Point source, Point target);
Point desiredMidpoint(Point source, Point target, Size offset);
// Where the ray from `from` toward `to` leaves the box of bounds' size grown by
// padding and centred on `from` (bounds' origin is not used).
Point edgePoint(Point from, Point to, const Rect& bounds, double padding);
// Smallest distance to the curve sampled at samples + 1 parameters; the
// greatest finite value for samples = 0. samples must not be negative.
double distance(Point from, Point toQuadraticBezier, Point control, Point end, int samples);
Rect screenSpaceCircleFrame(Point center, double radius);

// Distance from a point to a rectangle, 0 inside.
double distanceToRect(Point p, const Rect& r);

} // namespace vorn::LinkGeometry
