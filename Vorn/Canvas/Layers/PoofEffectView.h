#pragma once

// The "poof" after a drawn circle became a node: 12 small black or grey
// dots fly out from one point, grow by half and fade out within 0.2 s.
//
// PoofEffectView is one burst: particles made once at creation (angle in
// [0, 2π], speed in [50, 150] points, size in [4, 8] points, black or grey
// each with probability one half), a clock started by start() and ticking at
// 60 Hz until the duration has passed. At progress p = time / duration each
// dot is drawn at opacity 1 − p, speed × p from the centre, size × (1 + p/2)
// across; at p ≥ 1 nothing is drawn and the timer has stopped.
//
// PoofEffectLayer shows the burst of CanvasPresentationRequests::poofEffect: every event
// with a new identifier replaces the burst with a fresh one at the event's
// world point (drawn at point × zoom + pan); no event, no burst.
// Register with addPainterLayer(stack, layer). Display only. GUI thread only.

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <QUuid>
#include <memory>
#include <vector>

class QPainter;

namespace vorn {

class CanvasPresentationRequests;
class ViewportState;

class PoofEffectView final : public QObject {
    Q_OBJECT
public:
    struct Particle {
        double angle = 0;
        double speed = 0;
        double size = 0;
        QColor color;
    };
    static constexpr double duration = 0.2;

    explicit PoofEffectView(LayerClock clock = wallClockSeconds, QObject* parent = nullptr);

    static std::vector<Particle> makeParticles();

    const std::vector<Particle>& particles() const { return particles_; }
    void setParticles(std::vector<Particle> particles) { particles_ = std::move(particles); }
    double time() const { return time_; }
    bool isTicking() const { return timer_.isActive(); }

    // Takes the start time and starts the timer.
    void start();
    // One timer step: time = min(elapsed, duration); stops at the end.
    void tick();

    // The burst centred on `location` (view points).
    void paint(QPainter& painter, QPointF location) const;

signals:
    void needsDisplay();

private:
    LayerClock clock_;
    std::vector<Particle> particles_;
    double startTime_ = 0;
    double time_ = 0;
    QTimer timer_;
};

class PoofEffectLayer final : public QObject {
    Q_OBJECT
public:
    // The requests and the viewport must outlive the layer.
    explicit PoofEffectLayer(CanvasPresentationRequests& requests, ViewportState& viewport,
                             LayerClock clock = wallClockSeconds, QObject* parent = nullptr);

    // The running (or finished) burst, none without an event.
    PoofEffectView* burst() const { return burst_.get(); }

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    void sync();

    CanvasPresentationRequests& requests_;
    ViewportState& viewport_;
    LayerClock clock_;
    std::unique_ptr<PoofEffectView> burst_;
    QUuid burstID_;
};

} // namespace vorn
