#include "Vorn/Inspectors/InspectorControls.h"

#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vorn {

// ---- ThemedText ----

ThemedText::ThemedText(QString text, QFont font, ThemeColor color, ThemeManager& theme, QWidget* parent,
                       Qt::Alignment alignment, int maximumLines)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)), theme_(theme), alignment_(alignment),
      maximumLines_(std::max(1, maximumLines)) {
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred,
                       maximumLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(maximumLines_ > 1);
    setSizePolicy(policy);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void ThemedText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void ThemedText::setColor(ThemeColor color) {
    color_ = std::move(color);
    update();
}

QSize ThemedText::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize ThemedText::minimumSizeHint() const {
    if (maximumLines_ > 1)
        return {10, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
    return sizeHint();
}

int ThemedText::heightForWidth(int width) const {
    const QFontMetricsF metrics(font());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text_);
    const int lines =
        std::clamp(static_cast<int>(std::round(bounds.height() / metrics.lineSpacing())), 1, maximumLines_);
    return static_cast<int>(std::ceil(lines * metrics.lineSpacing()));
}

void ThemedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color_ ? color_(theme_.selectedTheme()) : theme_.selectedTheme().nodeTitleTextColor);
    const QFontMetricsF metrics(font());
    if (maximumLines_ == 1) {
        painter.drawText(QRectF(rect()), static_cast<int>(alignment_),
                         metrics.elidedText(text_, Qt::ElideRight, width()));
        return;
    }
    // At most `maximumLines_` wrapped lines, the last one elided.
    QTextLayout layout(text_, font());
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    while (lines < maximumLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        ++lines;
        const QString piece = text_.mid(line.textStart(), line.textLength());
        const bool last = lines == maximumLines_ && line.textStart() + line.textLength() < text_.size();
        const QString shown =
            last ? metrics.elidedText(text_.mid(line.textStart()), Qt::ElideRight, width()) : piece.trimmed();
        painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()),
                         static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), shown);
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

// ---- SymbolTextButton ----

SymbolTextButton::Look SymbolTextButton::symbolOnly(QString symbol, double symbolSize, ThemeColor color,
                                                    QSize frame) {
    Look look;
    look.symbol = std::move(symbol);
    look.symbolSize = symbolSize;
    look.color = std::move(color);
    look.font = captionFont();
    look.size = frame;
    return look;
}

SymbolTextButton::SymbolTextButton(QString title, Look look, ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)), theme_(theme) {
    setText(title);
    setAccessibleName(title);
    setFont(look_.font);
    setCursor(Qt::PointingHandCursor);
    if (!look_.size.isEmpty())
        setFixedSize(look_.size);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void SymbolTextButton::setLook(Look look) {
    look_ = std::move(look);
    setFont(look_.font);
    updateGeometry();
    update();
}

QSize SymbolTextButton::sizeHint() const {
    if (!look_.size.isEmpty())
        return look_.size;
    const QFontMetricsF metrics(font());
    const double symbol = look_.symbol.isEmpty() ? 0 : look_.symbolSize;
    const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (look_.stacked)
        return {static_cast<int>(std::ceil(std::max(symbol, textWidth) + 8)),
                static_cast<int>(std::ceil(symbol + 3 + metrics.height() + 8))};
    const double gap = symbol > 0 && textWidth > 0 ? 6 : 0;
    return {static_cast<int>(std::ceil(symbol + gap + textWidth + 4)),
            static_cast<int>(std::ceil(std::max(symbol, metrics.height()) + 4))};
}

void SymbolTextButton::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(!isEnabled() ? 0.4 : (isDown() ? 0.7 : 1.0));
    const QRectF face(rect());
    if (look_.backdrop) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look_.backdrop(theme));
        painter.drawPath(continuousRoundedRect(face, look_.radius));
    }
    if (look_.outline)
        strokeInside(painter, face, look_.radius, look_.outline(theme), 1);
    const QColor color = look_.color ? look_.color(theme) : theme.nodeTitleTextColor;
    const QColor symbolColor = look_.symbolColor ? look_.symbolColor(theme) : color;
    const QFontMetricsF metrics(font());
    const double symbol = look_.symbol.isEmpty() ? 0 : look_.symbolSize;
    painter.setFont(font());
    painter.setPen(color);
    if (look_.stacked) {
        const double total = symbol + 3 + metrics.height();
        const double top = (face.height() - total) / 2;
        if (symbol > 0)
            paintSymbol(painter, QRectF((face.width() - symbol) / 2, top, symbol, symbol), look_.symbol,
                        symbolColor);
        painter.drawText(QRectF(2, top + symbol + 3, face.width() - 4, metrics.height()), Qt::AlignCenter,
                         metrics.elidedText(text(), Qt::ElideRight, face.width() - 4));
        return;
    }
    const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const double gap = symbol > 0 && textWidth > 0 ? 6 : 0;
    const double left = std::max(0.0, (face.width() - symbol - gap - textWidth) / 2);
    if (symbol > 0)
        paintSymbol(painter, QRectF(left, (face.height() - symbol) / 2, symbol, symbol), look_.symbol,
                    symbolColor);
    if (textWidth > 0)
        painter.drawText(QRectF(left + symbol + gap, 0, face.width() - left - symbol - gap, face.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- InspectorSlider ----

InspectorSlider::InspectorSlider(double minimum, double maximum, double step, ThemeManager& theme,
                                 QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum), theme_(theme) {
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

double InspectorSlider::snapped(double value) const {
    if (!std::isfinite(value))
        return minimum_;
    double v = std::clamp(value, minimum_, maximum_);
    if (step_ > 0)
        v = std::clamp(minimum_ + std::round((v - minimum_) / step_) * step_, minimum_, maximum_);
    return v;
}

void InspectorSlider::setValue(double value) {
    value_ = std::isfinite(value) ? std::clamp(value, minimum_, maximum_) : minimum_;
    update();
}

double InspectorSlider::valueAt(double x) const {
    const double knob = 10;
    const double usable = std::max(1.0, width() - 2 * knob);
    return snapped(minimum_ + (x - knob) / usable * (maximum_ - minimum_));
}

void InspectorSlider::beginDrag() {
    dragging_ = true;
    if (onEditingChanged)
        onEditingChanged(true);
}

void InspectorSlider::dragTo(double value) {
    const double v = snapped(value);
    if (v == value_)
        return;
    value_ = v;
    update();
    if (onValueChanged)
        onValueChanged(v);
}

void InspectorSlider::endDrag() {
    dragging_ = false;
    if (onEditingChanged)
        onEditingChanged(false);
}

void InspectorSlider::mousePressEvent(QMouseEvent* event) {
    beginDrag();
    dragTo(valueAt(event->position().x()));
}

void InspectorSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        dragTo(valueAt(event->position().x()));
}

void InspectorSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    dragTo(valueAt(event->position().x()));
    endDrag();
}

void InspectorSlider::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double knob = 10;
    const double cy = height() / 2.0;
    const double span = maximum_ - minimum_;
    const double fraction = span > 0 ? (value_ - minimum_) / span : 0;
    const double x = knob + fraction * std::max(1.0, width() - 2 * knob);
    // The track runs under the whole width, lined up with the captions above
    // it; the thumb's centre travels a knob's radius inside either end.
    const double inset = 1;
    QRectF track(inset, cy - 2, std::max(0.0, width() - 2 * inset), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.mutedTextColor, 0.3));
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(theme.brandAccent);
    painter.drawRoundedRect(QRectF(inset, cy - 2, std::max(0.0, x - inset), 4), 2, 2);
    const QRectF thumb(x - knob, cy - knob, 2 * knob, 2 * knob);
    QPainterPath thumbPath;
    thumbPath.addEllipse(thumb);
    paintShadow(painter, thumbPath, QColor(0, 0, 0, 60), 3, 0, 1);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(withOpacity(theme.nodeBorderColor, 0.6), 0.5));
    painter.drawEllipse(thumb);
}

// ---- ToggleChip ----

ToggleChip::ToggleChip(QString title, ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    setCheckable(true);
    setText(title);
    QFont font = captionFont();
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void ToggleChip::setTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    updateGeometry();
}

QSize ToggleChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.height() + 6 + metrics.horizontalAdvance(text()) + 20)),
            static_cast<int>(std::ceil(metrics.height() + 20))};
}

void ToggleChip::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    const bool on = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    const QRectF face(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? withOpacity(theme.brandAccent, 0.12) : withOpacity(theme.uiSurface, 0.7));
    painter.drawPath(continuousRoundedRect(face, 12));
    strokeInside(painter, face, 12,
                 on ? withOpacity(theme.brandAccent, 0.4) : withOpacity(theme.nodeBorderColor, 0.4), 1);
    const QColor color = on ? theme.brandAccent : theme.mutedTextColor;
    const QFontMetricsF metrics(font());
    const double symbol = metrics.height();
    const double available = face.width() - 20;
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, available - symbol - 6));
    const double content = symbol + 6 + metrics.horizontalAdvance(title);
    const double left = 10 + std::max(0.0, (available - content) / 2);
    paintSymbol(painter, QRectF(left, (face.height() - symbol) / 2, symbol, symbol),
                on ? QStringLiteral("arrowtriangle.up.circle.fill") : QStringLiteral("circle"), color);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QRectF(left + symbol + 6, 0, face.width() - left - symbol - 6, face.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
}

void clearLayout(QLayout* layout) {
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

void styleScrollIndicators(QScrollArea& area, ThemeManager& theme) {
    QScrollBar* bar = area.verticalScrollBar();
    const auto apply = [bar, &theme] {
        const QColor handle = withOpacity(theme.selectedTheme().mutedTextColor, 0.45);
        bar->setStyleSheet(
            QStringLiteral(
                "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
                "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                " { height: 0px; border: none; background: none; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(handle.name(QColor::HexArgb)));
    };
    apply();
    QObject::connect(&theme, &ThemeManager::selectedThemeChanged, bar, apply);
}

} // namespace vorn
