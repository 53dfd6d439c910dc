#include "Vorn/Canvas/Layers/PoofEffectView.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <numbers>

namespace vorn {

PoofEffectView::PoofEffectView(LayerClock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), particles_(makeParticles()) {
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PoofEffectView::tick);
}

std::vector<PoofEffectView::Particle> PoofEffectView::makeParticles() {
    QRandomGenerator* random = QRandomGenerator::global();
    std::vector<Particle> particles(12);
    for (Particle& p : particles) {
        p.angle = random->bounded(2 * std::numbers::pi);
        p.speed = 50 + random->bounded(100.0);
        p.size = 4 + random->bounded(4.0);
        p.color = random->bounded(2) == 0 ? QColor(Qt::black) : QColor(Qt::gray);
    }
    return particles;
}

void PoofEffectView::start() {
    startTime_ = clock_();
    time_ = 0;
    timer_.start();
    emit needsDisplay();
}

void PoofEffectView::tick() {
    const double elapsed = clock_() - startTime_;
    if (elapsed >= duration) {
        timer_.stop();
        time_ = duration;
    } else {
        time_ = std::max(elapsed, 0.0);
    }
    emit needsDisplay();
}

void PoofEffectView::paint(QPainter& painter, QPointF location) const {
    const double p = time_ / duration;
    if (p >= 1)
        return;
    painter.save();
    painter.translate(location);
    painter.setPen(Qt::NoPen);
    const double base = painter.opacity();
    for (const Particle& particle : particles_) {
        painter.setOpacity(base * (1 - p));
        const double d = particle.speed * p;
        const double s = particle.size * (1 + 0.5 * p);
        painter.setBrush(particle.color);
        painter.drawEllipse(QPointF(std::cos(particle.angle) * d, std::sin(particle.angle) * d), s / 2,
                            s / 2);
    }
    painter.restore();
}

PoofEffectLayer::PoofEffectLayer(CanvasPresentationRequests& requests, ViewportState& viewport,
                                 LayerClock clock, QObject* parent)
    : QObject(parent), requests_(requests), viewport_(viewport), clock_(std::move(clock)) {
    connect(&requests, &CanvasPresentationRequests::poofEffectChanged, this, &PoofEffectLayer::sync);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, [this] {
        if (burst_)
            emit needsDisplay();
    });
    connect(&viewport, &ViewportState::panOffsetChanged, this, [this] {
        if (burst_)
            emit needsDisplay();
    });
    sync();
}

void PoofEffectLayer::sync() {
    const std::optional<CanvasPresentationRequests::PoofEvent>& event = requests_.poofEffect();
    if (!event) {
        if (burst_) {
            burst_.reset();
            burstID_ = QUuid();
            emit needsDisplay();
        }
        return;
    }
    if (burst_ && burstID_ == event->id)
        return;
    burstID_ = event->id;
    burst_ = std::make_unique<PoofEffectView>(clock_);
    connect(burst_.get(), &PoofEffectView::needsDisplay, this, &PoofEffectLayer::needsDisplay);
    burst_->start();
}

void PoofEffectLayer::paint(QPainter& painter, const QSizeF&) const {
    const std::optional<CanvasPresentationRequests::PoofEvent>& event = requests_.poofEffect();
    if (!burst_ || !event)
        return;
    const ViewportState& viewport = viewport_;
    const Point at = worldToView(event->location, viewport.getZoomScale(), viewport.getPanOffset());
    burst_->paint(painter, toQPointF(at));
}

} // namespace vorn
