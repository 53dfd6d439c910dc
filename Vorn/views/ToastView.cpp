#include "Vorn/views/ToastView.h"

#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace vorn {

namespace {

constexpr double horizontalPadding = 16;
constexpr double spacing = 12;
constexpr double symbolSide = 20;
// Above and below the message block of a toast that wraps.
constexpr double verticalPadding = 14;

QFont toastMessageFont() {
    return systemFont(15, QFont::Medium);
}

} // namespace

QString toastSymbol(ToastStyle style) {
    switch (style) {
    case ToastStyle::success:
        return QStringLiteral("checkmark.circle.fill");
    case ToastStyle::error:
    case ToastStyle::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case ToastStyle::info:
        return QStringLiteral("info.circle.fill");
    case ToastStyle::link:
        return QStringLiteral("link.badge.plus");
    case ToastStyle::undo:
        return QStringLiteral("arrow.uturn.backward");
    case ToastStyle::redo:
        return QStringLiteral("arrow.uturn.forward");
    case ToastStyle::circleNote:
        return QStringLiteral("pencil.tip.crop.circle.fill");
    }
    return {};
}

QColor toastColor(ToastStyle style, const ThemeProtocol& theme) {
    switch (style) {
    case ToastStyle::success:
        return theme.successColor;
    case ToastStyle::error:
        return theme.errorTextColor;
    case ToastStyle::warning:
        return theme.actionAccent;
    case ToastStyle::info:
    case ToastStyle::link:
    case ToastStyle::undo:
    case ToastStyle::redo:
    case ToastStyle::circleNote:
        return theme.brandAccent;
    }
    return theme.brandAccent;
}

ToastActionButton::ToastActionButton(const ToastData& toast, ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), style_(toast.style), theme_(theme) {
    setText(toast.actionLabel.value_or(QString()));
    setAccessibleName(text());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

bool ToastActionButton::showsLabelText() const {
    return text() == QLatin1String("Remove");
}

QSize ToastActionButton::sizeHint() const {
    if (!showsLabelText())
        return {32, 32};
    const QFontMetricsF metrics(systemFont(12, QFont::DemiBold));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 20)), 32};
}

void ToastActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = toastColor(style_, theme_.selectedTheme());
    const QRectF face = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, isDown() ? 0.24 : 0.12));
    painter.drawPath(continuousRoundedRect(face, 10));
    if (showsLabelText()) {
        painter.setFont(systemFont(12, QFont::DemiBold));
        painter.setPen(color);
        painter.drawText(face, Qt::AlignCenter, text());
    } else {
        paintSymbol(painter, face.adjusted(8, 8, -8, -8), QStringLiteral("arrow.uturn.backward"), color);
    }
}

ToastView::ToastView(ToastData toast, ToastManager& manager, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), toast_(std::move(toast)), theme_(theme) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(toast_.message);
    if (toast_.actionLabel && toast_.action) {
        button_ = new ToastActionButton(toast_, theme_, this);
        const QUuid id = toast_.id;
        connect(button_, &QAbstractButton::clicked, &manager, [&manager, id] { manager.performAction(id); });
    }
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
}

QSize ToastView::sizeHint() const {
    const QFontMetricsF metrics(toastMessageFont());
    double width = horizontalPadding * 2 + symbolSide + spacing + metrics.horizontalAdvance(toast_.message);
    if (button_)
        width += spacing + button_->sizeHint().width();
    const int shown = std::min(widthLimit, static_cast<int>(std::ceil(width)));
    const auto lines = static_cast<double>(wrappedLines(messageWidth(shown)).size());
    const double textHeight = lines * metrics.lineSpacing();
    return {shown, std::max(toastHeight, static_cast<int>(std::ceil(textHeight + 2 * verticalPadding)))};
}

double ToastView::messageWidth(double toastWidth) const {
    double width = toastWidth - horizontalPadding * 2 - symbolSide - spacing;
    if (button_)
        width -= button_->sizeHint().width() + spacing;
    return std::max(0.0, width);
}

QRectF ToastView::messageRect() const {
    const double left = horizontalPadding + symbolSide + spacing;
    return QRectF(left, 0, messageWidth(width()), height());
}

QStringList ToastView::wrappedLines(double width) const {
    QStringList lines;
    const QString& message = toast_.message;
    if (message.isEmpty() || width <= 0)
        return {message};
    const QFont font = toastMessageFont();
    QTextLayout layout(message, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int start = line.textStart();
        if (lines.size() == maximumLines - 1) {
            // The last line takes the rest, cut at its end when it is longer.
            const QString rest = message.mid(start).trimmed();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(message.mid(start, line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ToastView::displayedLines() const {
    return wrappedLines(messageRect().width());
}

QString ToastView::displayedMessage() const {
    return displayedLines().join(QLatin1Char('\n'));
}

void ToastView::resizeEvent(QResizeEvent*) {
    if (button_) {
        const QSize size = button_->sizeHint();
        button_->setGeometry(width() - static_cast<int>(horizontalPadding) - size.width(),
                             (height() - size.height()) / 2, size.width(), size.height());
    }
}

void ToastView::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    const QColor color = toastColor(toast_.style, theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame = QRectF(rect());
    const QPainterPath shape = continuousRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 14);
    // A translucent surface stands in for the platform's blurred material.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.uiSurface, 0.94));
    painter.drawPath(shape);
    if (toast_.style == ToastStyle::error) {
        painter.setBrush(theme.errorSurfaceColor);
        painter.drawPath(shape);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(toast_.style == ToastStyle::error ? theme.errorBorderColor : withOpacity(color, 0.3), 1));
    painter.drawPath(shape);

    paintSymbol(painter, QRectF(horizontalPadding, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                toastSymbol(toast_.style), color);
    painter.setFont(toastMessageFont());
    painter.setPen(theme.nodeTitleTextColor);
    // The lines as a block, centred as a whole; each line is laid out already.
    const QFontMetricsF metrics(toastMessageFont());
    const QStringList lines = displayedLines();
    const QRectF area = messageRect();
    double y = area.center().y() - static_cast<double>(lines.size()) * metrics.lineSpacing() / 2.0;
    for (const QString& line : lines) {
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.lineSpacing()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}

} // namespace vorn
