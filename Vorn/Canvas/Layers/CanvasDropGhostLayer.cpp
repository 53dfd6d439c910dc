#include "Vorn/Canvas/Layers/CanvasDropGhostLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/Presentation/CanvasDropGhostState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>
#include <algorithm>

namespace vorn {

CanvasDropGhostLayer::CanvasDropGhostLayer(CanvasDropGhostState& ghost, ViewportState& viewport,
                                           ThemeManager& themeManager, QObject* parent)
    : QObject(parent), ghost_(ghost), viewport_(viewport), themeManager_(themeManager),
      shownCenter_(ghost.centerWorld()) {
    fade_.setEasingCurve(QEasingCurve::OutQuad);
    fade_.setStartValue(1.0);
    fade_.setEndValue(0.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        emit needsDisplay();
    });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        if (!ghost_.centerWorld()) {
            shownCenter_.reset();
            opacity_ = 1;
            emit needsDisplay();
        }
    });
    connect(&ghost, &CanvasDropGhostState::centerWorldChanged, this, &CanvasDropGhostLayer::centerChanged);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &CanvasDropGhostLayer::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &CanvasDropGhostLayer::needsDisplay);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &CanvasDropGhostLayer::needsDisplay);
}

void CanvasDropGhostLayer::centerChanged(const std::optional<Point>& center, int fadeMilliseconds) {
    fade_.stop();
    if (center || fadeMilliseconds <= 0 || !shownCenter_) {
        shownCenter_ = center;
        opacity_ = 1;
    } else {
        // Keep drawing the last place while it fades.
        fade_.setDuration(fadeMilliseconds);
        fade_.start();
    }
    emit needsDisplay();
}

std::optional<Rect> CanvasDropGhostLayer::cardViewRect() const {
    if (!shownCenter_)
        return std::nullopt;
    const Rect world(shownCenter_->x - worldSize.width / 2, shownCenter_->y - worldSize.height / 2,
                     worldSize.width, worldSize.height);
    return worldRectToScreenRect(world, viewport_.getZoomScale(), viewport_.getPanOffset());
}

void CanvasDropGhostLayer::paint(QPainter& painter, const QSizeF& viewSize) const {
    const std::optional<Rect> card = cardViewRect();
    if (!card || opacity_ <= 0)
        return;
    const QRectF rect = toQRectF(*card);
    // The shadow reaches 8 + 4 points past the card.
    if (!rect.adjusted(-12, -12, 12, 12).intersects(QRectF(QPointF(), viewSize)))
        return;
    const double z = viewport_.getZoomScale();
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const QPainterPath shape = continuousRoundedRect(rect, 18 * std::max(z, 0.6));
    painter.save();
    painter.setOpacity(painter.opacity() * 0.3 * opacity_);
    paintShadow(painter, shape, withOpacity(theme.nodeShadowColor, 0.1), 8, 0, 4);
    painter.fillPath(shape, theme.nodeBgColor);
    QPen pen(theme.nodeBorderColor, std::max(z, 1.0), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
    painter.restore();
}

} // namespace vorn
