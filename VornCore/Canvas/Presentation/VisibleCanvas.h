#pragma once

// The part of the canvas view not covered by the window's side bars (leading
// sidebar, trailing docked editor, top bar; there is no bottom inset), with
// the viewport moves that centre a point, fit a rectangle and reveal one
// hidden under the trailing bar. View points; pure values.

#include "VornCore/Base/Geometry.h"

#include <optional>

namespace vorn {

struct FittedViewport {
    double zoomScale = 1;
    Size panOffset;
    bool fits = false;

    friend bool operator==(const FittedViewport&, const FittedViewport&) = default;
};

struct VisibleCanvas {
    static constexpr double revealMargin = 24;

    Size viewportSize;
    double leadingInset = 0;
    double trailingInset = 0;
    double topInset = 0;

    // The uncovered area; a negative or NaN remainder counts as 0.
    Rect rect() const;
    // The pan that shows the world point in the middle of the uncovered area.
    Size panCentering(Point worldPoint, double zoomScale) const;
    // Zoom (never above 1, never below ZoomLimits::minimumScale) and pan that show the content
    // inside the uncovered area less padding; nothing when no fit can be
    // computed. `fits` is false when the zoom floor left it too large.
    std::optional<FittedViewport> fittedViewport(const Rect& contentRect, double padding) const;
    // A pan that brings a world rectangle more than half hidden under the
    // trailing inset out to 24 points left of it (never past the leading
    // inset); nothing when it need not move.
    std::optional<Size> revealPan(const Rect& worldRect, double zoomScale, Size panOffset) const;

    friend bool operator==(const VisibleCanvas&, const VisibleCanvas&) = default;
};

// When the world rectangle rendered by the ink layer must be replaced: kept
// while it still holds the viewport grown by refreshMargin, then rebuilt as
// the viewport grown by retainedMargin (view points).
struct WorldRenderWindowPolicy {
    double retainedMargin;
    double refreshMargin;

    WorldRenderWindowPolicy(double retainedMargin, double refreshMargin);

    std::optional<Rect> replacementWindow(const std::optional<Rect>& current, double zoomScale,
                                          Size panOffset, Size viewportSize, bool force) const;
};

} // namespace vorn
