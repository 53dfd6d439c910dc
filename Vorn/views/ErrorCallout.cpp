#include "Vorn/views/ErrorCallout.h"

#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vorn {

namespace {

constexpr double calloutHorizontalPadding = 12;
constexpr double calloutVerticalPadding = 8;
constexpr double calloutSpacing = 8;
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

void paintErrorSurface(QPainter& painter, const QRectF& rect, const ThemeProtocol& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.errorSurfaceColor);
    painter.drawPath(continuousRoundedRect(rect, 12));
    strokeInside(painter, rect, 12, theme.errorBorderColor, 1);
    painter.restore();
}

ErrorCallout::ErrorCallout(QString message, QString symbol, QFont font, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), symbol_(std::move(symbol)), font_(std::move(font)),
      theme_(theme) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(message_);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void ErrorCallout::setMessage(QString message) {
    message_ = std::move(message);
    setAccessibleName(message_);
    updateGeometry();
    update();
}

QRectF ErrorCallout::textRectFor(int width) const {
    const QFontMetricsF metrics(font_);
    const double symbolSide = metrics.height();
    const double left = calloutHorizontalPadding + symbolSide + calloutSpacing;
    const double available = std::max(1.0, width - left - calloutHorizontalPadding);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, available, 1e6), textFlags, message_);
    return QRectF(left, calloutVerticalPadding, available, std::max(bounds.height(), metrics.height()));
}

int ErrorCallout::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(textRectFor(width).height() + calloutVerticalPadding * 2));
}

QSize ErrorCallout::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const int w = static_cast<int>(std::ceil(calloutHorizontalPadding * 2 + metrics.height() +
                                             calloutSpacing + metrics.horizontalAdvance(message_)));
    const int preferred = std::min(w, 400);
    return {preferred, heightForWidth(preferred)};
}

QSize ErrorCallout::minimumSizeHint() const {
    return {80, heightForWidth(std::max(width(), 80))};
}

// A callout given more height than its text needs (a layout that measured it
// at another width) keeps its content centred rather than hanging at the top.
double ErrorCallout::contentOffset() const {
    return std::max(0.0, (height() - textRectFor(width()).height() - calloutVerticalPadding * 2) / 2);
}

QRectF ErrorCallout::textRect() const {
    return textRectFor(width()).translated(0, contentOffset());
}

QRectF ErrorCallout::symbolRect() const {
    // On the first line, centred on its text.
    const QFontMetricsF metrics(font_);
    const double side = metrics.height();
    return QRectF(calloutHorizontalPadding, calloutVerticalPadding + contentOffset(), side, side);
}

void ErrorCallout::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintErrorSurface(painter, QRectF(rect()), theme);
    const QRectF symbol = symbolRect();
    paintSymbol(painter, symbol.adjusted(1, 1, -1, -1), symbol_, theme.errorTextColor);
    painter.setFont(font_);
    painter.setPen(theme.nodeTitleTextColor);
    painter.drawText(textRect(), textFlags, message_);
}

ErrorSymbolLabel::ErrorSymbolLabel(QString symbol, QString title, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), title_(std::move(title)), theme_(theme) {
    setAccessibleName(title_);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

QSize ErrorSymbolLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.height() + 6 + metrics.horizontalAdvance(title_))),
            static_cast<int>(std::ceil(metrics.height()))};
}

void ErrorSymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double side = metrics.height();
    const double top = (height() - side) / 2;
    paintSymbol(painter, QRectF(0, top, side, side), symbol_, theme_.selectedTheme().errorTextColor);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(side + 6, 0, std::max(0.0, width() - side - 6), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
}

VornDestructiveButton::VornDestructiveButton(QString title, ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    setText(title);
    setAccessibleName(title);
    setFont(bodyFont());
    setCursor(Qt::PointingHandCursor);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

QSize VornDestructiveButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 20)),
            static_cast<int>(std::ceil(metrics.height() + 12))};
}

bool VornDestructiveButton::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(QRectF(rect()), 12).contains(QPointF(pos));
}

void VornDestructiveButton::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    const QRectF face = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.uiSurface);
    painter.drawPath(continuousRoundedRect(face, 12));
    strokeInside(painter, face, 12, theme.errorBorderColor, 1);
    painter.setPen(theme.nodeTitleTextColor);
    painter.setFont(font());
    painter.drawText(face.adjusted(10, 6, -10, -6), Qt::AlignCenter, text());
}

} // namespace vorn
