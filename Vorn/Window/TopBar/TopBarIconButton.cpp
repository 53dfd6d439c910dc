#include "Vorn/Window/TopBar/TopBarIconButton.h"

#include "Vorn/views/SymbolImage.h"

#include <QPainter>
#include <cmath>

namespace vorn {

namespace {
// A symbol at a font size fills about nine tenths of it.
constexpr double topBarSymbolFill = 0.9;
constexpr double topBarHoverOpacity = 0.08;
constexpr double topBarPressedOpacity = 0.16;
constexpr double topBarDisabledOpacity = 0.35;
} // namespace

TopBarIconButton::TopBarIconButton(QString symbolName, const QString& label, double frame, double glyphSize,
                                   QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)), frame_(frame), glyphSize_(glyphSize) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    setLabel(label);
}

void TopBarIconButton::setLabel(const QString& label) {
    setAccessibleName(label);
    setToolTip(label);
}

void TopBarIconButton::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

QSize TopBarIconButton::sizeHint() const {
    const int side = static_cast<int>(std::lround(frame_));
    return {side, side};
}

void TopBarIconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TopBarIconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TopBarIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (isEnabled() && (isDown() || hovered_)) {
        QColor backdrop = color_;
        backdrop.setAlphaF(isDown() ? topBarPressedOpacity : topBarHoverOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(backdrop);
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 7, 7);
    }
    QColor tint = color_;
    if (!isEnabled())
        tint.setAlphaF(color_.alphaF() * topBarDisabledOpacity);
    const double side = std::round(glyphSize_ * topBarSymbolFill);
    const QRectF glyph(std::round((bounds.width() - side) / 2), std::round((bounds.height() - side) / 2),
                       side, side);
    paintSymbol(painter, glyph, symbolName_, tint);
}

} // namespace vorn
