#pragma once

// The arrowhead outlines links and diagram lines share, in view points. Each
// builder takes the end E (the end of the line that carries the head), a
// point B further back along the line that fixes the direction, and the head
// size s. With u the unit vector from B to E, n = (−u.y, u.x) and the head
// length h = 1.2 s, each is one closed polygon:
//
//   triangle         E + h u; E + s/2 n; E − s/2 n          (tip beyond E)
//   diamond          E; M + s/2 n; E − h u; M − s/2 n,  M = E − h/2 u
//   hollow triangle  E; T + 0.6 s n; T − 0.6 s n,        T = E − h u
//
// Coinciding points give an empty path. (The link layer keeps the same
// outlines; the two are one shape and must stay equal.)
//
// paintArrowhead draws one head in a style with the fills and strokes both
// layers use: F is the head colour; filled heads are filled with F and
// outlined max(0.25 w, 0.5) wide, hollow heads are filled with the canvas
// background and outlined max(w, 1) wide, a dot is a disc of radius 0.35 s.

#include "VornCore/Document/LinkStyle.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace vorn {

namespace DiagramArrowheads {
QPainterPath trianglePath(QPointF end, QPointF from, double size);
QPainterPath diamondPath(QPointF end, QPointF from, double size);
QPainterPath hollowTrianglePath(QPointF end, QPointF from, double size);
} // namespace DiagramArrowheads

// Draws nothing for `none`. `lineWidth` is the width of the line the head sits on.
void paintArrowhead(QPainter& painter, ArrowheadStyle style, QPointF end, QPointF from, double size,
                    const QColor& headColor, double lineWidth, const QColor& canvasBgColor);

} // namespace vorn
