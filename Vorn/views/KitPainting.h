#pragma once

// Drawing helpers the shared UI kit's widgets have in common.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace vorn {

// A rounded rectangle with continuous corners: each corner's curve starts
// 1.528 × radius from the corner and eases into the straight edge, instead of
// a circular arc meeting it abruptly. The radius shrinks to fit small rects.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// Device pixels per unit of the painter's current coordinates: its
// transform's scale times the target's pixel ratio. Also right when
// QWidget::render redirects a widget's painter into an image of another
// ratio, where the painter's device is still the widget.
double deviceScale(const QPainter& painter);

// A soft shadow of `shape` in `color`, blurred by `radius` points and moved
// by (dx, dy), drawn at the painter's device resolution.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, double dx,
                 double dy);

// Strokes `shape` `width` points wide inside its edge (the shape is inset by
// half the width first, as a stroke drawn inside the border).
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width);

} // namespace vorn
