#pragma once

// Where new content goes and where the view should look: the focus point of
// a canvas's main content, the suggested centre of a new node, and the
// minimum size of node bounds. Pure functions, world points.

#include "VornCore/Canvas/Presentation/CanvasWorldLayout.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"

#include <optional>
#include <span>

namespace vorn {

// At least 180 × 100, keeping the centre.
Rect normalizedCanvasNodeBounds(const Rect& bounds);

namespace CanvasContentFocus {

// The centre of the largest cluster of nodes (single linkage on the centres
// of their bounds within nodeClusterRadius; equal sizes go to the smaller
// union area, then to the cluster found first); with one node its centre;
// with no nodes the centre of all ink sample points; else emptyFallback.
// A search for a node's neighbours looks only at the nodes near it (a grid of
// the radius), falling back to all nodes where the grid cannot hold the
// centres; run per load or snap, not per frame.
Point primaryContentFocusPoint(std::span<const NoteNode> nodes, std::span<const InkStroke> inkStrokes,
                               Point emptyFallback, double nodeClusterRadius);

} // namespace CanvasContentFocus

namespace CanvasPlacement {

constexpr double horizontalStackGap = 280;
constexpr Size defaultViewportSize{1024, 768};
constexpr double fallbackClusterRadius = 2500;

// The home point unless the viewport is larger than 1 × 1.
Point viewportCenterWorld(double zoomScale, Size panOffset, Size viewportSize);
// Moves position and bounds so that both are centred on the point.
void applyNodeCenter(NoteNode& node, Point center);
// The explicit centre; else with no nodes the viewport centre; else to the
// right of the right-most node position at the mean height. Ink takes no part.
Point suggestedNewNodeCenter(std::span<const NoteNode> existingNodes, std::span<const InkStroke> inkStrokes,
                             double zoomScale, Size panOffset, std::optional<Size> viewportSize,
                             std::optional<Point> explicitCenter);
// primaryContentFocusPoint with the home point and a radius of 2500.
Point fallbackScrollTarget(std::span<const NoteNode> nodes, std::span<const InkStroke> inkStrokes);

} // namespace CanvasPlacement

} // namespace vorn
