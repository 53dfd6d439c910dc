#pragma once

// The two user-made offsets of a link, in world points: its curve offset
// (controlPointOffset, the bend) and its label offset (style.labelPositionOffset,
// from the curve midpoint). Both are limited in a frame that turns with the
// link's chord: one component along it (parallel) and one across it
// (perpendicular). Stored values are hard-clamped; while a drag is under way
// the drawn value follows a rubber band past the limits. Also where a label is
// drawn and hit in view space. Pure functions.

#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

#include <QString>
#include <optional>
#include <span>
#include <utility>

namespace vorn {

struct LinkOffsetBounds {
    double parallel = 0;
    double perpendicular = 0;

    static constexpr double labelParallelMax = 96;
    static constexpr double labelEndMargin = 48;
    static constexpr double labelPerpendicularMax = 56;
    static constexpr double labelSnapHomeRadiusViewport = 16;
    // hypot(96, 56)
    static constexpr double labelOffsetMaxMagnitude = 111.13955191559843;
    static constexpr double rubberBandResistance = 0.32;
    static constexpr double rubberBandMaxOvershoot = 56;

    static constexpr LinkOffsetBounds curve() { return {42, 240}; }
    // The label keeps 48 points off each end of the chord and slides at most 96.
    static LinkOffsetBounds label(double chordLength);

    friend bool operator==(const LinkOffsetBounds&, const LinkOffsetBounds&) = default;
};

struct LinkOffsetAxis {
    Point parallel;      // unit vector along the chord
    Point perpendicular; // (-parallel.y, parallel.x)

    friend bool operator==(const LinkOffsetAxis&, const LinkOffsetAxis&) = default;
};

namespace LinkGeometry {

// Absent for a chord at most 0.001 long.
std::optional<LinkOffsetAxis> offsetAxis(Point source, Point target);
// (parallel, perpendicular) components.
std::pair<double, double> decomposeOffset(Size offset, const LinkOffsetAxis& axis);
Size composeOffset(double parallel, double perpendicular, const LinkOffsetAxis& axis);
Size hardClampOffset(Size offset, const LinkOffsetBounds& bounds, const LinkOffsetAxis& axis);
// A component past its bound passes on 0.32 of the overshoot, at most 0.32 * 56.
Size rubberBandOffset(Size offset, const LinkOffsetBounds& bounds, const LinkOffsetAxis& axis);
Size hardClampOffsetIsotropic(Size offset, double maxOffset);
// The value to store when a drag ends; without an axis an isotropic clamp to
// the larger bound.
Size settledOffset(Size raw, const LinkOffsetBounds& bounds, const std::optional<LinkOffsetAxis>& axis);
// The value to draw while a drag is under way.
Size displayOffset(Size raw, const LinkOffsetBounds& bounds, const std::optional<LinkOffsetAxis>& axis);
// current + screenDelta / zoomScale, each component clamped to ±maxOffset.
Size updatedControlPointOffset(Size current, Point screenDelta, double zoomScale, double maxOffset);

// Top-left corner, in view points, of the label text box: centred on the
// anchor horizontally, its bottom edge on the anchor.
Point labelOriginScreenPoint(const LinkCurve& curve, Size textSizeViewport, Size labelOffsetWorld,
                             double zoomScale, Size panOffset);

// The view-space rectangle in which a tap hits the link's label; nothing when
// the link has no curve. An empty text gets emptyMinScreenSize centred on the
// anchor; a text its measured box grown by hitPadding.
std::optional<Rect> labelHitZoneScreenFrame(const Link& link, std::span<const NoteNode> nodes,
                                            std::span<const Excerpt> annotationAnchors,
                                            std::span<const MarkHitTarget> marks, double zoomScale,
                                            Size panOffset,
                                            const std::optional<QString>& labelTextForMeasurement,
                                            Size hitPadding, Size emptyMinScreenSize);
std::optional<Rect> labelHitZoneScreenFrame(const Link& link, const LinkEndpointIndex& ends, double zoomScale,
                                            Size panOffset,
                                            const std::optional<QString>& labelTextForMeasurement,
                                            Size hitPadding, Size emptyMinScreenSize);
// The same zone from a curve computed beforehand (nothing without one).
std::optional<Rect> labelHitZoneScreenFrame(const Link& link, const std::optional<LinkCurve>& curve,
                                            double zoomScale, Size panOffset,
                                            const std::optional<QString>& labelTextForMeasurement,
                                            Size hitPadding, Size emptyMinScreenSize);

// Size of the label text measured in one paragraph of the medium-weight system
// font at the given point size, wrapped at 10000, rounded outward.
Size measuredLabelTextSize(const QString& text, double pointSize);

} // namespace LinkGeometry

std::ostream& operator<<(std::ostream& os, const LinkOffsetBounds& bounds);

} // namespace vorn
