#include "Vorn/Canvas/Layers/CanvasInputOverlayLayer.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"
#include "VornCore/Canvas/Ink/CanvasOverlayState.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Document/Link.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

// The part of an open polyline between two fractions of its length.
QPainterPath heldLoopPart(const std::vector<QPointF>& points, double from, double to) {
    QPainterPath part;
    if (points.size() < 2 || to <= from)
        return part;
    std::vector<double> lengths{0};
    for (std::size_t i = 1; i < points.size(); ++i)
        lengths.push_back(lengths.back() + QLineF(points[i - 1], points[i]).length());
    const double total = lengths.back();
    if (total <= 0)
        return part;
    const double a = from * total;
    const double b = to * total;
    auto pointAt = [&](std::size_t segment, double distance) {
        const double length = lengths[segment + 1] - lengths[segment];
        const double k = length > 0 ? (distance - lengths[segment]) / length : 0;
        return points[segment] + (points[segment + 1] - points[segment]) * k;
    };
    bool started = false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (lengths[i + 1] < a || lengths[i] > b)
            continue;
        if (!started) {
            part.moveTo(pointAt(i, std::max(a, lengths[i])));
            started = true;
        }
        part.lineTo(pointAt(i, std::min(b, lengths[i + 1])));
    }
    return part;
}

} // namespace

CanvasInputOverlayLayer::CanvasInputOverlayLayer(CanvasOverlayState& overlayState,
                                                 CanvasPresentationRequests& requests,
                                                 ViewportState& viewport, ThemeManager& themeManager,
                                                 LayerClock clock, QObject* parent)
    : QObject(parent), overlayState_(overlayState), requests_(requests), viewport_(viewport),
      themeManager_(themeManager), clock_(std::move(clock)) {
    fadeOutWork_.setSingleShot(true);
    fadeOutWork_.setInterval(static_cast<int>(fadeSeconds * 1000));
    connect(&fadeOutWork_, &QTimer::timeout, this, &CanvasInputOverlayLayer::resetArmed);
    frameTimer_.setInterval(16);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &CanvasInputOverlayLayer::needsDisplay);
    connect(&overlayState_, &CanvasOverlayState::overlayChanged, this,
            &CanvasInputOverlayLayer::overlayChanged);
    connect(&requests, &CanvasPresentationRequests::vornPenColorChanged, this,
            &CanvasInputOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &CanvasInputOverlayLayer::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &CanvasInputOverlayLayer::needsDisplay);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &CanvasInputOverlayLayer::needsDisplay);
    lastOverlay_ = overlayState_.overlay();
    if (const auto* held = lastOverlay_.as<CanvasInputOverlay::CircleHeld>()) {
        armed_ = held->circle;
        armedAt_ = clock_();
        frameTimer_.start();
    }
}

void CanvasInputOverlayLayer::overlayChanged() {
    const CanvasInputOverlay overlay = overlayState_.overlay();
    if (overlay == lastOverlay_)
        return;
    lastOverlay_ = overlay;
    if (const auto* held = overlay.as<CanvasInputOverlay::CircleHeld>()) {
        fadeOutWork_.stop();
        armed_ = held->circle;
        armedAt_ = clock_();
        disarmedAt_.reset();
        frameTimer_.start();
    } else if (armed_ && !disarmedAt_) {
        disarmedAt_ = clock_();
        fadeOutWork_.start();
    }
    emit needsDisplay();
}

void CanvasInputOverlayLayer::resetArmed() {
    armed_.reset();
    armedAt_.reset();
    disarmedAt_.reset();
    frameTimer_.stop();
    emit needsDisplay();
}

void CanvasInputOverlayLayer::paint(QPainter& painter, const QSizeF& viewSize) const {
    const ViewportState& viewport = viewport_;
    const double z = viewport.getZoomScale();
    const Size pan = viewport.getPanOffset();
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const QRectF view(QPointF(), viewSize);
    if (const auto* marquee = lastOverlay_.as<CanvasInputOverlay::Marquee>()) {
        const Rect& r = marquee->rectWorld;
        if (!(r.size.width <= 0 && r.size.height <= 0)) {
            const QRectF rect = toQRectF(worldRectToScreenRect(r, z, pan));
            if (rect.adjusted(-1, -1, 1, 1).intersects(view)) {
                painter.fillRect(rect, theme.selectionFillColor);
                painter.strokePath(
                    [&] {
                        QPainterPath path;
                        path.addRect(rect);
                        return path;
                    }(),
                    dashedPen(theme.selectionStrokeColor, 1, {4, 4}, 0, Qt::FlatCap, Qt::MiterJoin));
            }
        }
    } else if (const auto* creation = lastOverlay_.as<CanvasInputOverlay::CreationRect>()) {
        const Rect& r = creation->rectWorld;
        if (!(r.size.width <= 0 && r.size.height <= 0)) {
            const QRectF rect = toQRectF(worldRectToScreenRect(r, z, pan));
            const bool node = creation->kind == RectangleCreationKind::node;
            const QColor tint = node ? theme.nodeSelectedBorderColor : theme.brandAccent;
            const double radius = node ? 18 * std::max(z, 0.6) : std::max(12 * z, 8.0);
            const double width = std::max(1.5 * z, 1.0);
            if (rect.adjusted(-width, -width, width, width).intersects(view)) {
                const QPainterPath shape = continuousRoundedRect(rect, radius);
                painter.fillPath(shape, withOpacity(tint, 0.12));
                painter.strokePath(shape, dashedPen(withOpacity(tint, 0.7), width, {6 * z, 5 * z}));
            }
        }
    } else if (const auto* line = lastOverlay_.as<CanvasInputOverlay::Line>()) {
        const std::optional<LinkColor> pen = Link::visualUIColor(QString::fromStdString(line->line.colorHex));
        const bool dark = themeManager_.canvasColorScheme() == ColorScheme::dark;
        const QColor base =
            pen ? QColor::fromRgbF(static_cast<float>(pen->red), static_cast<float>(pen->green),
                                   static_cast<float>(pen->blue), static_cast<float>(pen->alpha))
                : (dark ? QColor(Qt::white) : QColor(Qt::black));
        QPainterPath path(toQPointF(worldToView(line->line.startWorld, z, pan)));
        path.lineTo(toQPointF(worldToView(line->line.endWorld, z, pan)));
        painter.strokePath(path, dashedPen(withOpacity(base, 0.62), std::max(1.5 * z, 1.0), {}));
    }
    if (armed_)
        paintHeldCircle(painter, clock_());
}

void CanvasInputOverlayLayer::paintHeldCircle(QPainter& painter, double now) const {
    if (!armed_ || armed_->pathWorld.size() < 2)
        return;
    double f = 1;
    if (disarmedAt_) {
        const double d = now - *disarmedAt_;
        if (d >= fadeSeconds)
            return;
        if (d > 0)
            f = 1 - d / fadeSeconds;
    }
    if (f <= 0)
        return;
    const ViewportState& viewport = viewport_;
    const double z = viewport.getZoomScale();
    const Size pan = viewport.getPanOffset();
    std::vector<QPointF> points;
    points.reserve(armed_->pathWorld.size());
    for (Point p : armed_->pathWorld)
        points.push_back(toQPointF(worldToView(p, z, pan)));
    QPainterPath loop(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        loop.lineTo(points[i]);

    const QColor pen = requests_.vornPenColor();
    const double t = now - std::floor(now);
    painter.strokePath(
        loop, dashedPen(withOpacity(pen, (0.6 + 0.2 * std::cos(2 * std::numbers::pi * t)) * f), 7, {}));
    const double e = armedAt_ ? now - *armedAt_ : 0;
    if (e >= 0 && e < tracerSeconds) {
        const double q = 1 - std::pow(1 - e / tracerSeconds, 3);
        const double h = 1.18 * q;
        const QPainterPath tracer = heldLoopPart(points, std::max(h - 0.18, 0.0), std::min(h, 1.0));
        painter.strokePath(tracer, dashedPen(withOpacity(pen, 0.95 * f), 3, {}));
    }
}

} // namespace vorn
