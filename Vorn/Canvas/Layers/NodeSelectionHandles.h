#pragma once

// The resize handles of a selected node, drawn on top of the node view in
// its frame coordinates. They sit where the input surface hit-tests resizes
// (CanvasInputGeometry's zones), so what the user sees and where a resize
// starts coincide: eight circles on a card's or figure's corners and edge
// midpoints; for a glyph node the expand handle past the bottom-right
// corner, four on the glyph and eight on the title, with thin outlines
// around glyph and title. Display only.

#include "Vorn/Theme/Theme.h"
#include "VornCore/Canvas/Input/CanvasInputGeometry.h"

#include <QPointF>
#include <algorithm>
#include <vector>

class QPainter;

namespace vorn {

class NodeView;

namespace NodeSelectionHandles {

struct Metrics {
    double handleSize = 8;
    double lineWidth = 1;
    double strokeWidth() const { return std::max(lineWidth, 1.0); }
};

// From the zoom: 8 and 1 up to 0.8; above, max(min(10z, 12), 8) and min(1.25z, 2).
Metrics metrics(double zoomScale);

// The handles in drawing order, in the view's frame coordinates.
std::vector<CanvasInputGeometry::SymbolResizeHandle> handles(const NodeView& view);

// Draws outlines (glyph nodes) and handles; the caller decides whether the
// node is selected and handles are shown.
void paint(QPainter& painter, const NodeView& view, const ThemeProtocol& palette);

} // namespace NodeSelectionHandles

} // namespace vorn
