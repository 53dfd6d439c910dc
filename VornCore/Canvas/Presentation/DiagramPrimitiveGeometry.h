#pragma once

// Geometry of diagram primitives: the ends of a line, culling rectangles,
// where and at what angle a title is drawn and how large it is, the band in
// which a tap hits a line, the end handles of a selected line, moving an end
// and snapping a dragged end to the horizontal or vertical.
//
// z is the zoom scale and o the pan offset: a world point p is shown at
// p * z + o. Titles use the semibold system font at 13 * z points, wrapping at
// 280 * z. All functions are pure except updateEndpoint(), which changes the
// primitive it is given. Text measurement needs a QGuiApplication; the rest
// runs anywhere.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/DiagramPrimitive.h"

#include <QPainterPath>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::DiagramPrimitiveGeometry {

inline constexpr double titleFontSizeWorld = 13;
inline constexpr double titleWrapWidthWorld = 280;
inline constexpr Size groupTitleInsetWorld{16, 14};
inline constexpr double titleAboveLineOffsetWorld = 18;
inline constexpr double segmentTapHitWidth = 36; // view points
inline constexpr double endpointHitRadius = 17;  // view points, half the side of an end handle's square

struct EndpointHitFrame {
    DiagramPrimitiveEndpointRole role;
    Rect frame;
    friend bool operator==(const EndpointHitFrame&, const EndpointHitFrame&) = default;
};

// DiagramPrimitive::segmentEndpoints(), beside the rest of the geometry.
std::pair<Point, Point> segmentEndpoints(const DiagramPrimitive& primitive);

// A group's bounds, or the box spanned by a line's ends, grown by margin.
Rect cullingWorldRect(const DiagramPrimitive& primitive, double margin);

// A group's title sits at its top-left corner plus (16, 14); a line's 18
// world points to the upper side of its midpoint.
Point titleAnchorWorld(const DiagramPrimitive& primitive);
// In (-π/2, π/2], so a title always reads left to right; 0 for a group.
double titleAngle(const DiagramPrimitive& primitive);

// View-point size of the title as drawn at the zoom, rounded outward; (0, 0)
// for an absent or blank title. The title is measured untrimmed.
Size measuredTitleSize(const std::optional<QString>& title, double zoomScale);
// The axis-aligned view frame in which a tap hits the title (grown by 8z
// left and right, 6z top and bottom); nothing for a blank title.
std::optional<Rect> titleScreenFrame(const DiagramPrimitive& primitive, double zoomScale, Size panOffset);

// The outline, in view points, of the band in which a tap hits a line: the
// segment stroked max(z * strokeWidth + 12, 36) wide with round caps and
// joins. Nothing for a group.
std::optional<QPainterPath> strokedHitPath(const DiagramPrimitive& primitive, double zoomScale,
                                           Size panOffset);

// Where the end handles are drawn, in view points.
std::pair<Point, Point> endpointRingCenters(const DiagramPrimitive& primitive, double zoomScale,
                                            Size panOffset);
// The 34 x 34 view square centred on the world point's view position.
Rect endpointHitFrame(Point worldPoint, double zoomScale, Size panOffset);
// Start first, then end; empty unless a selected line.
std::vector<EndpointHitFrame> endpointHitFrames(const DiagramPrimitive& primitive, double zoomScale,
                                                Size panOffset, bool isSelected);

// Moves one end of a line to the world point; both ends become stored and
// the bounds never collapse below 1 x 1. A group is left alone.
void updateEndpoint(DiagramPrimitive& primitive, DiagramPrimitiveEndpointRole role, Point worldPoint);

// The moving point turned onto the nearest horizontal or vertical through the
// fixed point, at the same distance, when it lies within thresholdDegrees of
// it; drags of at most 1 world point never snap.
Point snappedWorldPoint(Point movingPoint, Point fixedPoint, double thresholdDegrees);

} // namespace vorn::DiagramPrimitiveGeometry
