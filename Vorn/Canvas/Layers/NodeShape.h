#pragma once

// The outline of a node body that is drawn as a figure: a pill for
// `terminal`, a diamond for `decision`, the plain rectangle for every other
// appearance. Derived from the rectangle alone; the node view fills and
// strokes it, and other renderers of node outlines share it.

#include "VornCore/Document/NodeAppearance.h"

#include <QPainterPath>
#include <QRectF>

namespace vorn {

struct NodeShape {
    NodeAppearance appearance = NodeAppearance::card;

    // A closed outline inside `rect`. The terminal's corner radius is half
    // the height, limited to half the width so that a tall rectangle stays
    // inside too; its ends are circular arcs. An empty rectangle gives an
    // empty path.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace vorn
