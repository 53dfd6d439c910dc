#include "Vorn/Canvas/Layers/ModifierActiveOverlay.h"

#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Theme/ThemeManager.h"

#include <QPainter>
#include <QPen>

namespace vorn {

ModifierActiveOverlay::ModifierActiveOverlay(CanvasSelection& selection, ThemeManager& themeManager,
                                             QWidget* parent)
    : QWidget(parent), selection_(selection), themeManager_(themeManager) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    fade_.setDuration(fadeMilliseconds);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    connect(&selection, &CanvasSelection::modifierGestureStateChanged, this, &ModifierActiveOverlay::sync);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    isActive_ = selection.modifierGestureState().isModifierActive;
    opacity_ = isActive_ ? 1 : 0;
}

void ModifierActiveOverlay::sync() {
    const bool active = selection_.modifierGestureState().isModifierActive;
    if (active == isActive_)
        return;
    isActive_ = active;
    fade_.stop();
    fade_.setStartValue(opacity_);
    fade_.setEndValue(active ? 1.0 : 0.0);
    fade_.start();
}

void ModifierActiveOverlay::paint(QPainter& painter, const QRectF& frame) const {
    if (opacity_ <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity_);
    QPen pen(themeManager_.canvasTheme().selectionStrokeColor, lineWidth, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double half = lineWidth / 2;
    painter.drawRect(frame.adjusted(half, half, -half, -half));
    painter.restore();
}

void ModifierActiveOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()));
}

} // namespace vorn
