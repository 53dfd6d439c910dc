#pragma once

// The arrowhead outlines shared by everything that draws link ends (the link
// layer, diagram lines, the agent's canvas picture). Each takes the end E of
// the line, a point B further back along it (the direction) and a size s,
// and gives one closed polygon; an empty path when E and B coincide. With u
// the unit vector from B to E, n = (−u.y, u.x) and h = 1.2 s:
//   triangle:        E + h·u (tip), E + s/2·n, E − s/2·n      (base on E)
//   diamond:         E, M + s/2·n, E − h·u, M − s/2·n, M = E − h/2·u
//   hollow triangle: E, T + 0.6 s·n, T − 0.6 s·n, T = E − h·u  (tip on E)

#include <QPainterPath>
#include <QPointF>

namespace vorn {

QPainterPath arrowheadTrianglePath(QPointF end, QPointF from, double size);
QPainterPath arrowheadDiamondPath(QPointF end, QPointF from, double size);
QPainterPath arrowheadHollowTrianglePath(QPointF end, QPointF from, double size);

} // namespace vorn
