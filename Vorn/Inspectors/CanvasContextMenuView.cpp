#include "Vorn/Inspectors/CanvasContextMenuView.h"

#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/SystemColors.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vorn {

CanvasContextMenuView::CanvasContextMenuView(CanvasContextMenu menu, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), menu_(std::move(menu)), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(static_cast<int>(CanvasContextMenu::width) + 2 * shadowMargin,
                 static_cast<int>(std::ceil(menu_.height())) + 2 * shadowMargin);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

QColor CanvasContextMenuView::systemRed(ColorScheme scheme) {
    return systemColor(SystemColor::red, scheme);
}

QRectF CanvasContextMenuView::panelRect() const {
    return QRectF(shadowMargin, shadowMargin, CanvasContextMenu::width, menu_.height());
}

QRectF CanvasContextMenuView::entryRect(std::size_t index) const {
    double y = shadowMargin;
    for (std::size_t i = 0; i < index && i < menu_.entries.size(); ++i)
        y += menu_.entries[i].height();
    const double h = index < menu_.entries.size() ? menu_.entries[index].height() : 0;
    return QRectF(shadowMargin, y, CanvasContextMenu::width, h);
}

int CanvasContextMenuView::entryAt(QPointF point) const {
    for (std::size_t i = 0; i < menu_.entries.size(); ++i)
        if (menu_.entries[i].kind != CanvasContextMenuEntry::Kind::separator && entryRect(i).contains(point))
            return static_cast<int>(i);
    return -1;
}

void CanvasContextMenuView::press(std::size_t index) {
    if (index >= menu_.entries.size())
        return;
    const CanvasContextMenuEntry& entry = menu_.entries[index];
    switch (entry.kind) {
    case CanvasContextMenuEntry::Kind::separator:
        return;
    case CanvasContextMenuEntry::Kind::row:
        if (entry.action)
            entry.action();
        return;
    case CanvasContextMenuEntry::Kind::noteMenu: {
        delete notesMenu_;
        notesMenu_ = new QMenu(this);
        for (const CanvasContextMenuNote& note : entry.notes) {
            QAction* action = notesMenu_->addAction(note.title);
            connect(action, &QAction::triggered, this, [pick = entry.onPickNote, id = note.id] {
                if (pick)
                    pick(id);
            });
        }
        const QRectF frame = entryRect(index);
        notesMenu_->popup(mapToGlobal(frame.bottomLeft().toPoint() + QPoint(16, 0)));
        return;
    }
    }
}

void CanvasContextMenuView::mousePressEvent(QMouseEvent* event) {
    pressed_ = entryAt(event->position());
    update();
}

void CanvasContextMenuView::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressed_;
    pressed_ = -1;
    update();
    if (pressed >= 0 && entryAt(event->position()) == pressed)
        press(static_cast<std::size_t>(pressed));
}

void CanvasContextMenuView::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    const QPainterPath shape = continuousRoundedRect(panel, 18);
    if (menu_.backdrop == CanvasContextMenuBackdrop::glass) {
        // Glass: the surface, slightly see-through, with a faint light edge.
        paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.33f), 18, 0, 0);
        painter.fillPath(shape, withOpacity(theme.uiSurface, 0.92));
        strokeInside(painter, panel, 18, withOpacity(theme.nodeBorderColor, 0.35), 0.5);
    } else {
        painter.fillPath(shape, theme.uiSurface);
        strokeInside(painter, panel, 18, withOpacity(theme.nodeBorderColor, 0.4), 0.5);
    }
    const QColor red = systemRed(theme_.effectiveColorScheme());
    const QColor primary = theme.nodeTitleTextColor;
    painter.setFont(systemFont(16));
    for (std::size_t i = 0; i < menu_.entries.size(); ++i) {
        const CanvasContextMenuEntry& entry = menu_.entries[i];
        const QRectF frame = entryRect(i);
        if (entry.kind == CanvasContextMenuEntry::Kind::separator) {
            painter.fillRect(QRectF(frame.left() + 52, frame.top(), frame.width() - 52, 0.5),
                             withOpacity(primary, 0.10));
            continue;
        }
        painter.save();
        painter.setClipPath(shape);
        if (static_cast<int>(i) == pressed_)
            painter.setOpacity(0.55);
        const QColor color = entry.isRed ? red : primary;
        // The pull-down keeps the symbol's default (smaller) scale.
        const double symbol = entry.kind == CanvasContextMenuEntry::Kind::noteMenu ? 17 : 19;
        const QRectF iconFrame(frame.left() + 16, frame.center().y() - 12, 24, 24);
        paintSymbol(
            painter,
            QRectF(iconFrame.center().x() - symbol / 2, iconFrame.center().y() - symbol / 2, symbol, symbol),
            entry.systemImage, color);
        painter.setPen(color);
        painter.drawText(QRectF(frame.left() + 52, frame.top(), frame.width() - 52 - 16, frame.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.title);
        painter.restore();
    }
}

} // namespace vorn
