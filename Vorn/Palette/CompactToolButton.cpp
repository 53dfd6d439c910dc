#include "Vorn/Palette/CompactToolButton.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Palette/PalettePainting.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Theme/VornAnimation.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QEnterEvent>
#include <QPainter>

namespace vorn {

namespace {
constexpr double compactToolSymbolSide = 20;
} // namespace

CompactToolButton::CompactToolButton(DrawingTool tool, bool isSelected, bool showLabel,
                                     std::optional<QString> shortcutHint, std::function<void()> action,
                                     ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), tool_(tool), isSelected_(isSelected), shortcutHint_(std::move(shortcutHint)),
      action_(std::move(action)), theme_(theme), selection_(paletteSpringResponse, paletteSpringDamping) {
    // The palette passes false: the symbol alone is the button's face.
    (void)showLabel;
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    selection_.setValue(isSelected_ ? 1 : 0);
    if (shortcutHint_) {
        shownHint_ = *shortcutHint_;
        hintOpacity_ = 1;
    }
    connect(&selection_, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void CompactToolButton::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    selection_.animateTo(selected ? 1 : 0);
}

void CompactToolButton::setShortcutHint(std::optional<QString> hint) {
    if (hint == shortcutHint_)
        return;
    shortcutHint_ = std::move(hint);
    if (shortcutHint_)
        shownHint_ = *shortcutHint_;
    const double from = hintOpacity_;
    const double to = shortcutHint_ ? 1 : 0;
    VornAnimation::easeOut(0.2).animate(this, QStringLiteral("hint"), [this, from, to](double progress) {
        hintOpacity_ = from + (to - from) * progress;
        update();
    });
}

QRectF CompactToolButton::hintBadgeRect() const {
    if (shownHint_.isEmpty())
        return {};
    const QSizeF text = paletteHintTextSize(shownHint_);
    const QSizeF badge(text.width() + 12, text.height() + 6);
    return {side - badge.width(), 0, badge.width(), badge.height()};
}

void CompactToolButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void CompactToolButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void CompactToolButton::paintEvent(QPaintEvent*) {
    const PaletteColors colors = PaletteColors::of(theme_);
    const double t = std::clamp(selection_.value(), 0.0, 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    const QPainterPath shape = continuousRoundedRect(square, cornerRadius);

    // The hover tint shows under an unselected tool and gives way to the selection.
    if (hovered_ || isDown())
        painter.fillPath(shape, withOpacity(colors.label, (isDown() ? 0.1 : 0.06) * (1 - t)));
    if (t > 0) {
        painter.fillPath(shape, withOpacity(colors.label, 0.15 * t));
        strokeInside(painter, square, cornerRadius, withOpacity(colors.label, 0.3 * t), 1.5);
    }
    const QColor symbol = mixColor(colors.secondaryLabel, colors.label, t);
    const QRectF symbolBox(square.center().x() - compactToolSymbolSide / 2,
                           square.center().y() - compactToolSymbolSide / 2, compactToolSymbolSide,
                           compactToolSymbolSide);
    paintSymbol(painter, symbolBox, QString::fromLatin1(iconName(tool_)), symbol);

    if (hintOpacity_ > 0 && !shownHint_.isEmpty()) {
        painter.setOpacity(hintOpacity_);
        const QRectF badge = hintBadgeRect();
        painter.fillPath(roundedRectWithRadii(badge, 4, cornerRadius, 4, 4), colors.ultraThinMaterial);
        painter.setPen(colors.label);
        painter.setFont(paletteHintFont());
        painter.drawText(badge, Qt::AlignCenter, shownHint_);
    }
}

} // namespace vorn
