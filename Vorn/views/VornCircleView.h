#pragma once

// A circle that looks painted by hand: four wobbly brush strokes over each
// other, drawn on around the circle in half a second (ease-out), with six
// paint drops that pop out as the stroke passes them. Shown over `bounds` in
// its parent's coordinates, in `penColor`, starting at `startAngle` (radians,
// clockwise from straight up) and running clockwise or not. The circle is
// round with the diameter of the larger side of `bounds`, centred on it.
//
// The seed (the wobble of the outlines), the strokes' width offsets and the
// drops are chosen on first showing unless set before; redrawing keeps them.
// The view never ends by itself: its owner removes it. It takes no input.
// GUI thread only.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <array>
#include <vector>

class QPainter;
class QRandomGenerator;
class QVariantAnimation;

namespace vorn {

// The closed, slightly irregular outline of one stroke in `rect`: 61 points
// from the top of the circle, traced clockwise on screen when `isClockwise`.
QPainterPath jitteryCirclePath(const QRectF& rect, double jitterAmount, int seed, bool isClockwise,
                               double widthVariation);
// The same outline as its points (the closing line joins the last to the first).
std::vector<QPointF> jitteryCirclePoints(const QRectF& rect, double jitterAmount, int seed, bool isClockwise,
                                         double widthVariation);

struct PaintDrop {
    double angle;  // radians along the circle from the start point, clockwise
    double offset; // points outside the radius
    double size;   // diameter in points
    double opacity;
};

class VornCircleView final : public QWidget {
    Q_OBJECT

public:
    VornCircleView(QRectF bounds, QColor penColor, double startAngle, bool isClockwise,
                   QWidget* parent = nullptr, QRandomGenerator* random = nullptr);

    const QRectF& circleBounds() const { return bounds_; }
    double trimEnd() const { return trimEnd_; }
    int seed() const { return seed_; }
    const std::vector<double>& layerWidthOffsets() const { return layerWidthOffsets_; }
    const std::vector<PaintDrop>& paintDrops() const { return paintDrops_; }

    // Values chosen before the first showing are kept.
    void setSeed(int seed) { seed_ = seed; }
    void setLayerWidthOffsets(std::vector<double> offsets) { layerWidthOffsets_ = std::move(offsets); }
    void setPaintDrops(std::vector<PaintDrop> drops);
    // Stops the draw-on animation at `trimEnd` (0…1).
    void setTrimEnd(double trimEnd);

    // The diameter and centre of the drawn circle.
    double diameter() const;
    QPointF center() const;
    // How far drop `i` has popped out (0 hidden at half size, 1 shown at full size).
    double dropAppearance(std::size_t i) const;
    // Where drop `i` is centred.
    QPointF dropCenter(std::size_t i) const;
    // The drawn part of stroke `n` (0…3) in this view's coordinates.
    QPainterPath strokePath(int n) const;
    // Draws the strokes and drops as they stand now, in this view's coordinates.
    void paintCircle(QPainter& painter) const;

signals:
    // The drawing changed (the stroke or a drop moved on); for owners that
    // draw the view into a surface of their own with render().
    void needsDisplay();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseMissingValues();
    void trimChanged(double trimEnd);

    QRectF bounds_;
    QColor penColor_;
    double startAngle_;
    bool isClockwise_;
    QRandomGenerator* random_;
    double trimEnd_ = 0;
    int seed_ = 0;
    std::vector<double> layerWidthOffsets_;
    std::vector<PaintDrop> paintDrops_;
    std::vector<double> dropAppearance_;
    std::vector<QVariantAnimation*> dropAnimations_;
    QVariantAnimation* drawOn_ = nullptr;
    bool started_ = false;
};

} // namespace vorn
