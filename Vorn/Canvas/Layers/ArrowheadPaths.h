#pragma once

// How diagram lines draw their arrowheads, with the outlines the link layer
// uses (LinkArrowheads.h).
//
// paintArrowhead draws one head in a style with the fills and strokes both
// layers use: F is the head colour; filled heads are filled with F and
// outlined max(0.25 w, 0.5) wide, hollow heads are filled with the canvas
// background and outlined max(w, 1) wide, a dot is a disc of radius 0.35 s.

#include "VornCore/Document/LinkStyle.h"

#include <QColor>
#include <QPointF>

class QPainter;

namespace vorn {

// Draws nothing for `none`. `lineWidth` is the width of the line the head sits on.
void paintArrowhead(QPainter& painter, ArrowheadStyle style, QPointF end, QPointF from, double size,
                    const QColor& headColor, double lineWidth, const QColor& canvasBgColor);

} // namespace vorn
