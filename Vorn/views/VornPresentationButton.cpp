#include "Vorn/views/VornPresentationButton.h"

#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vorn {

namespace {

constexpr double labelPadding = 16;
constexpr int buttonMinimumHeight = 44;
constexpr int labelFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
constexpr double presentationSymbolSpacing = 6;

double presentationSymbolSide(const QFont& font) {
    return std::round(QFontMetricsF(font).height() * 0.8);
}

} // namespace

VornPresentationButton::VornPresentationButton(QString title, bool emphasized, bool destructive,
                                               ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), emphasized_(emphasized), destructive_(destructive), theme_(theme) {
    setText(title);
    setAccessibleName(title);
    setFont(systemFont(17, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void VornPresentationButton::setSymbol(QString symbol) {
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

void VornPresentationButton::setStretchesLabel(bool stretches) {
    stretchesLabel_ = stretches;
    setSizePolicy(stretches ? QSizePolicy::Expanding : QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    update();
}

QSize VornPresentationButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double symbolWidth =
        symbol_.isEmpty() ? 0 : presentationSymbolSide(font()) + presentationSymbolSpacing;
    const int w =
        static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + symbolWidth + labelPadding * 2));
    return {w, heightForWidth(w)};
}

QSize VornPresentationButton::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    const int w =
        std::min(sizeHint().width(), static_cast<int>(std::ceil(metrics.averageCharWidth() * 8 + 32)));
    return {w, buttonMinimumHeight};
}

int VornPresentationButton::heightForWidth(int width) const {
    const QFontMetricsF metrics(font());
    if (!symbol_.isEmpty())
        return std::max(buttonMinimumHeight, static_cast<int>(std::ceil(metrics.height() + 16)));
    const double available = std::max(1.0, width - labelPadding * 2);
    const double textHeight = metrics.boundingRect(QRectF(0, 0, available, 1e6), labelFlags, text()).height();
    return std::max(buttonMinimumHeight, static_cast<int>(std::ceil(textHeight + 16)));
}

QColor VornPresentationButton::accentColor() const {
    const ThemeProtocol& theme = theme_.selectedTheme();
    return destructive_ ? theme.errorTextColor : theme.brandAccent;
}

QColor VornPresentationButton::textColor() const {
    const ThemeProtocol& theme = theme_.selectedTheme();
    if (emphasized_)
        return Qt::white;
    return destructive_ ? theme.errorTextColor : theme.nodeTitleTextColor;
}

void VornPresentationButton::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.7 : 1.0);
    const QRectF face = QRectF(rect());
    const QColor accent = accentColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(emphasized_ ? accent : withOpacity(theme.nodeBgColor, 0.5));
    painter.drawPath(continuousRoundedRect(face, 12));
    strokeInside(painter, face, 12, emphasized_ ? accent : withOpacity(theme.nodeBorderColor, 0.4), 0.5);
    if (hasFocus()) {
        strokeInside(painter, face, 12, emphasized_ ? withOpacity(Qt::white, 0.7) : withOpacity(accent, 0.7),
                     1.5);
    }
    painter.setFont(font());
    painter.setPen(textColor());
    const QRectF label = face.adjusted(labelPadding, 0, -labelPadding, 0);
    const QFontMetricsF metrics(font());
    if (!symbol_.isEmpty()) {
        const double side = presentationSymbolSide(font());
        const double textWidth =
            std::min(metrics.horizontalAdvance(text()), label.width() - side - presentationSymbolSpacing);
        const double x = stretchesLabel_
                             ? label.left()
                             : face.center().x() - (side + presentationSymbolSpacing + textWidth) / 2;
        paintSymbol(painter, QRectF(x, face.center().y() - side / 2, side, side), symbol_, textColor());
        painter.drawText(QRectF(x + side + presentationSymbolSpacing, face.top(), textWidth, face.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text(), Qt::ElideRight, textWidth));
        return;
    }
    if (stretchesLabel_ || metrics.horizontalAdvance(text()) > label.width())
        painter.drawText(label, labelFlags, text());
    else
        painter.drawText(label, Qt::AlignCenter | Qt::TextWordWrap, text());
}

} // namespace vorn
