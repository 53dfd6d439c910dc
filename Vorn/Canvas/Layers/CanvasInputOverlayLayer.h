#pragma once

// The overlay of the gesture in progress (CanvasOverlayState::overlay) in
// view points:
//
//   marquee        filled with selectionFillColor, outlined in
//                  selectionStrokeColor 1 point wide, dashes [4, 4]
//   creationRect   a continuous rounded rectangle (radius 18 max(z, 0.6) for a
//                  node, max(12 z, 8) for a region) in nodeSelectedBorderColor
//                  (node) or brandAccent (region): fill at 0.12, outline at 0.7
//                  max(1.5 z, 1) wide with dashes [6 z, 5 z]
//   line           the candidate in its pen colour (primary label colour when
//                  the text names none) at 0.62, max(1.5 z, 1) wide
//   circleHeld     the held loop, animated (below)
//
// Rectangles with neither a positive width nor height draw nothing.
//
// The held loop: a circleHeld overlay arms it (cancelling any pending fade
// and restarting the tracer); any other overlay while armed starts a 0.15 s
// linear fade (f) after which the armed state resets, once (later changes
// leave the running fade alone). Each frame strokes the open polyline of
// the loop 7 points wide in CanvasPresentationRequests::vornPenColor at
// (0.6 + 0.2 cos 2πt) f, t the fractional second of the clock, and, for
// 0.45 s after arming, a tracer 3 points wide at 0.95 f over the part
// [h − 0.18, h] of the loop's length, h = 1.18 (1 − (1 − e/0.45)³). A
// 60 Hz frame timer runs only while a loop is armed or fading.
//
// Display only. Register with addPainterLayer(stack, layer). GUI thread only.

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "VornCore/Canvas/Input/CanvasInputOverlay.h"

#include <QObject>
#include <QSizeF>
#include <QTimer>
#include <optional>

class QPainter;

namespace vorn {

class CanvasOverlayState;
class CanvasPresentationRequests;
class ThemeManager;
class ViewportState;

class CanvasInputOverlayLayer final : public QObject {
    Q_OBJECT
public:
    static constexpr double fadeSeconds = 0.15;
    static constexpr double tracerSeconds = 0.45;

    // The overlay state, the requests (their vornPenColor), the viewport and
    // the theme manager must outlive the layer.
    CanvasInputOverlayLayer(CanvasOverlayState& overlayState, CanvasPresentationRequests& requests,
                            ViewportState& viewport, ThemeManager& themeManager,
                            LayerClock clock = wallClockSeconds, QObject* parent = nullptr);

    const std::optional<ArmedCircle>& armed() const { return armed_; }
    const std::optional<double>& armedAt() const { return armedAt_; }
    const std::optional<double>& disarmedAt() const { return disarmedAt_; }
    bool isTimelineRunning() const { return frameTimer_.isActive(); }

    // The static overlay, then the held loop at the clock's time.
    void paint(QPainter& painter, const QSizeF& viewSize) const;
    // The held loop alone at time `now`.
    void paintHeldCircle(QPainter& painter, double now) const;

signals:
    void needsDisplay();

private:
    void overlayChanged();
    void resetArmed();

    CanvasOverlayState& overlayState_;
    CanvasPresentationRequests& requests_;
    ViewportState& viewport_;
    ThemeManager& themeManager_;
    LayerClock clock_;
    CanvasInputOverlay lastOverlay_;
    std::optional<ArmedCircle> armed_;
    std::optional<double> armedAt_;
    std::optional<double> disarmedAt_;
    QTimer fadeOutWork_;
    QTimer frameTimer_;
};

} // namespace vorn
