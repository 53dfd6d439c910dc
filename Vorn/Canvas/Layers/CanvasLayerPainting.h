#pragma once

// What the painter layers of the canvas share: the conversions from the
// canvas geometry to Qt's at the drawing edge, the colour mix of selection
// emphasis, the size of selection handles, pens with dash patterns given in
// view points, a clock, and the one-line registration of a layer on the
// canvas surface.
//
// A painter layer is an object with
//   void paint(QPainter& painter, const QSizeF& viewSize) const;
//   signal needsDisplay();
// that draws in view points and asks for a frame whenever what it shows
// changed. addPainterLayer() hands it to the surface: the surface calls
// paint on every frame (after the GL layers and the layers added before) and
// repaints on needsDisplay. The layer must outlive its registration or be
// destroyed first (a destroyed layer draws nothing). GUI thread only.

#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "VornCore/Base/Geometry.h"

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <vector>

class QFont;
class QPaintDevice;
class QPainter;
class QPainterPath;

namespace vorn {

inline QPointF toQPointF(Point p) {
    return {p.x, p.y};
}
inline QRectF toQRectF(const Rect& r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}
inline Size toSize(const QSizeF& s) {
    return {s.width(), s.height()};
}

// The world point p in view points: p × zoom + pan.
Point worldToView(Point p, double zoomScale, Size panOffset);

// X mixed towards Y by t (clamped to [0, 1]), per sRGB component and alpha.
QColor mixColor(const QColor& x, const QColor& y, double t);

// The circles of selection handles (line ends, group and node corners).
struct HandleMetrics {
    double diameter = 0;
    double borderWidth = 0;
    // 8.5 and 1.0625 up to zoom 0.85; above, 10 z within [8, 13] and 1.25 z within [1, 2].
    static HandleMetrics forZoom(double zoomScale);
};

// A pen whose dash pattern is given in view points ([on, off, ...]); QPen
// measures dashes in pen widths, so the lengths are divided by the width.
// An empty pattern draws solid.
QPen dashedPen(const QColor& color, double width, const std::vector<double>& dashesInPoints,
               double dashPhaseInPoints = 0, Qt::PenCapStyle cap = Qt::RoundCap,
               Qt::PenJoinStyle join = Qt::RoundJoin);

// Seconds on the wall clock (their fractional part is the same from any
// whole-second reference date). Layers with animations take one so tests can
// step time.
using LayerClock = std::function<double()>;
double wallClockSeconds();

// The platform's regular glass material in `shape`, as far as a painter can
// give it without blurring what lies behind: a translucent light or dark
// fill with a faint edge.
void paintRegularGlass(QPainter& painter, const QPainterPath& shape, bool dark);

// `font` sized to `points` view points when drawn on `device` (Qt scales
// point sizes by the device's logical DPI; canvas sizes are view points).
QFont fontInViewPoints(QFont font, double points, const QPaintDevice* device);

template <class Layer>
void addPainterLayer(MetalCanvasLayerStack& stack, Layer& layer) {
    QPointer<Layer> weak(&layer);
    MetalCanvasLayerStack* surface = &stack;
    stack.addPainterLayer([weak, surface](QPainter& painter) {
        if (weak)
            weak->paint(painter, QSizeF(surface->size()));
    });
    QObject::connect(&layer, &Layer::needsDisplay, &stack, [surface] { surface->update(); });
}

} // namespace vorn
