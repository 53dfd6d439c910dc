#include "Vorn/Canvas/Layers/LiveLassoOverlayLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

LiveLassoOverlayLayer::LiveLassoOverlayLayer(CanvasSelection& selection, ViewportState& viewport,
                                             ThemeManager& themeManager, QObject* parent)
    : QObject(parent), selection_(selection), viewport_(viewport), themeManager_(themeManager) {
    timer_.setInterval(tickMilliseconds);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LiveLassoOverlayLayer::advanceDashPhase);
    connect(&selection, &CanvasSelection::liveLassoPathWorldChanged, this, &LiveLassoOverlayLayer::update);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &LiveLassoOverlayLayer::update);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &LiveLassoOverlayLayer::update);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &LiveLassoOverlayLayer::needsDisplay);
    update();
}

void LiveLassoOverlayLayer::update() {
    const ViewportState& viewport = viewport_;
    const double z = viewport.getZoomScale();
    const Size p = viewport.getPanOffset();
    std::vector<QPointF> mapped;
    mapped.reserve(selection_.liveLassoPathWorld().size());
    for (Point world : selection_.liveLassoPathWorld())
        mapped.emplace_back(world.x * z + p.width, world.y * z + p.height);
    updatePoints(std::move(mapped));
}

void LiveLassoOverlayLayer::updatePoints(std::vector<QPointF> points) {
    points_ = std::move(points);
    if (!points_.empty()) {
        if (!timer_.isActive())
            timer_.start();
    } else {
        timer_.stop();
        dashPhase_ = 0;
    }
    emit needsDisplay();
}

void LiveLassoOverlayLayer::advanceDashPhase() {
    const double next = dashPhase_ + 0.5;
    dashPhase_ = next > 12 ? 0 : next;
    emit needsDisplay();
}

void LiveLassoOverlayLayer::paint(QPainter& painter, const QSizeF&) const {
    if (points_.empty())
        return;
    QPainterPath path(points_.front());
    for (std::size_t i = 1; i < points_.size(); ++i)
        path.lineTo(points_[i]);
    QColor color = themeManager_.canvasTheme().selectionStrokeColor;
    color.setAlphaF(1);
    painter.strokePath(path, dashedPen(color, strokeWidth, {8, 4}, dashPhase_));
}

} // namespace vorn
