#include "Vorn/Canvas/Layers/DrawnCircleLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/views/VornCircleView.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>

namespace vorn {

DrawnCircleLayer::DrawnCircleLayer(CanvasPresentationRequests& requests, ViewportState& viewport,
                                   QObject* parent)
    : QObject(parent), requests_(requests), viewport_(viewport) {
    connect(&requests, &CanvasPresentationRequests::vornCircleChanged, this,
            &DrawnCircleLayer::circleDidChange);
    const auto redraw = [this] {
        if (circle_)
            emit needsDisplay();
    };
    connect(&viewport, &ViewportState::zoomScaleChanged, this, redraw);
    connect(&viewport, &ViewportState::panOffsetChanged, this, redraw);
    circleDidChange();
}

DrawnCircleLayer::~DrawnCircleLayer() = default;

QRectF DrawnCircleLayer::circleRect() const {
    const std::optional<Rect>& world = requests_.vornCircle();
    if (!world)
        return {};
    const ViewportState& viewport = viewport_;
    return toQRectF(worldRectToScreenRect(*world, viewport.getZoomScale(), viewport.getPanOffset()));
}

void DrawnCircleLayer::circleDidChange() {
    if (!requests_.vornCircle()) {
        if (circle_) {
            circle_.reset();
            emit needsDisplay();
        }
        return;
    }
    if (circle_) {
        emit needsDisplay(); // the same gesture's circle, moved
        return;
    }
    madeAt_ = circleRect();
    circle_ = std::make_unique<VornCircleView>(madeAt_, requests_.vornPenColor(), requests_.vornStartAngle(),
                                               requests_.vornIsClockwise());
    // Shown without a window, so that its draw-on starts; the layer draws it.
    circle_->setAttribute(Qt::WA_DontShowOnScreen);
    connect(circle_.get(), &VornCircleView::needsDisplay, this, &DrawnCircleLayer::needsDisplay);
    circle_->show();
    emit needsDisplay();
}

void DrawnCircleLayer::paint(QPainter& painter, const QSizeF& viewSize) const {
    if (!circle_ || madeAt_.width() <= 0 || madeAt_.height() <= 0)
        return;
    const QRectF now = circleRect();
    // The brush strokes and drops reach past the rectangle; a circle far off
    // the view costs nothing.
    const double reach = 30 * std::max(now.width() / madeAt_.width(), now.height() / madeAt_.height());
    const QRectF reached = now.adjusted(-reach, -reach, reach, reach);
    if (!reached.intersects(QRectF(QPointF(), viewSize)))
        return;
    // Map the rectangle the view was made with onto where it is now.
    QTransform moved;
    moved.translate(now.x(), now.y());
    moved.scale(now.width() / madeAt_.width(), now.height() / madeAt_.height());
    moved.translate(-madeAt_.x(), -madeAt_.y());
    painter.save();
    painter.setTransform(moved, true);
    circle_->paintCircle(painter);
    painter.restore();
}

} // namespace vorn
