#include "Vorn/editor/BlockGutterHandleView.h"

#include "Vorn/views/SymbolImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

BlockGutterHandleView::BlockGutterHandleView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(u"Block actions"_qs);
    setCursor(Qt::OpenHandCursor);
    hide();
}

void BlockGutterHandleView::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void BlockGutterHandleView::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    if (hovered_ || pressed_) {
        QColor highlight = tint;
        highlight.setAlphaF(0.15f);
        QPainterPath circle;
        circle.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 13, 13);
        painter.fillPath(circle, highlight);
    }
    paintSymbol(painter, QRectF(rect()).adjusted(8, 8, -8, -8), u"line.3.horizontal"_qs, tint);
}

void BlockGutterHandleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressAt_ = event->position();
    update();
}

void BlockGutterHandleView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    const QPointF inParent = mapToParent(event->position());
    if (!dragging_) {
        if ((event->position() - pressAt_).manhattanLength() < dragThreshold)
            return;
        dragging_ = true;
        if (onDragBegin)
            onDragBegin(mapToParent(pressAt_));
    }
    if (onDragMove)
        onDragMove(inParent);
}

void BlockGutterHandleView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    update();
    if (dragging_) {
        dragging_ = false;
        if (onDragEnd)
            onDragEnd(true);
    } else if (onClick) {
        onClick();
    }
}

void BlockGutterHandleView::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void BlockGutterHandleView::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

BlockDropIndicatorView::BlockDropIndicatorView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void BlockDropIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(pill, color);
}

} // namespace vorn
