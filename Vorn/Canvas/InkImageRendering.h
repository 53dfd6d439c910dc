#pragma once

// Ink drawn on the CPU with the outline the GPU stroke layer draws: the
// stroke's centre line densified at a fixed step of 4 world points (whatever
// the scale), expanded into the left/right pairs of its strip, and filled as
// one closed outline (left side forward, right side back) with the non-zero
// rule. Used wherever a picture of ink is needed without the GPU: handwriting
// recognition, link-label recognition, marks and the agents' canvas view.
//
// Pure functions; any thread (QImage and QPainterPath are not shared).

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <QImage>
#include <QPainterPath>
#include <optional>
#include <vector>

namespace vorn {

// The densification step of the outline, in world points.
inline constexpr float inkOutlineStepWorld = 4;

// The outline of one stroke, its points shifted by −origin; nothing when the
// stroke's strip has fewer than two point pairs (fewer than two samples).
std::optional<QPainterPath> inkStrokePath(const InkStroke& stroke, Point origin);

// The strokes in list order, each filled with its own colour (alpha as
// stored), into a transparent image of worldRect's size in points at
// `scale` pixels per point (its device pixel ratio is the scale). The
// rectangle's origin is the image's top-left corner. An empty image when the
// rectangle's width or height is not finite or not above 0, or the scale is
// not finite or not above 0.
QImage renderInkImage(const std::vector<InkStroke>& strokes, const Rect& worldRect, double scale);

} // namespace vorn
