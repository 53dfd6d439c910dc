#pragma once

// The lasso being drawn (CanvasSelection::liveLassoPathWorld) as an open dashed
// line in the canvas theme's selectionStrokeColor, 2 points wide at every
// zoom, round caps and joins, dashes [8, 4] whose phase marches along it.
//
//   idle     no points, no timer, phase 0
//   drawing  points, a 1/30 s timer adds 0.5 to the phase per tick; a sum
//            above 12 (the pattern's length) wraps to 0
//
// The first non-empty outline starts the timer, further ones keep it; an
// empty outline (or destruction) stops it and resets the phase, so the next
// lasso starts from phase 0. Display only.
// Register with addPainterLayer(stack, layer). GUI thread only.

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <vector>

class QPainter;

namespace vorn {

class CanvasSelection;
class ViewportState;
class ThemeManager;

class LiveLassoOverlayLayer final : public QObject {
    Q_OBJECT
public:
    static constexpr double strokeWidth = 2;
    static constexpr int tickMilliseconds = 33; // 1/30 s

    // The selection, the viewport and the theme manager must outlive the layer.
    LiveLassoOverlayLayer(CanvasSelection& selection, ViewportState& viewport, ThemeManager& themeManager,
                          QObject* parent = nullptr);

    const std::vector<QPointF>& points() const { return points_; }
    bool isDrawing() const { return !points_.empty(); }
    double dashPhase() const { return dashPhase_; }
    bool isAnimating() const { return timer_.isActive(); }

    // Replaces the outline (view points) and starts or stops the dashes.
    void updatePoints(std::vector<QPointF> points);
    // One timer step.
    void advanceDashPhase();

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    void update();

    CanvasSelection& selection_;
    ViewportState& viewport_;
    ThemeManager& themeManager_;
    std::vector<QPointF> points_;
    double dashPhase_ = 0;
    QTimer timer_;
};

} // namespace vorn
