#include "Vorn/editor/EditorPanelDragHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vorn {

EditorPanelDragHandle::EditorPanelDragHandle(double minimumDistance, QWidget* parent)
    : QWidget(parent), minimumDistance_(minimumDistance) {
    setAttribute(Qt::WA_Hover);
}

void EditorPanelDragHandle::paintEvent(QPaintEvent*) {
    if (!paint)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), hovered_ || dragging_);
}

void EditorPanelDragHandle::mousePressEvent(QMouseEvent* event) {
    if (!enabled || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressGlobal_ = event->globalPosition();
    if (minimumDistance_ <= 0) {
        dragging_ = true;
        if (onDragChanged)
            onDragChanged({0, 0});
    }
}

void EditorPanelDragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    const QPointF d = event->globalPosition() - pressGlobal_;
    if (!dragging_ && std::hypot(d.x(), d.y()) < minimumDistance_)
        return;
    dragging_ = true;
    if (onDragChanged)
        onDragChanged({d.x(), d.y()});
}

void EditorPanelDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    pressed_ = false;
    const bool wasDragging = dragging_;
    dragging_ = false;
    const QPointF d = event->globalPosition() - pressGlobal_;
    if (wasDragging && onDragEnded)
        onDragEnded({d.x(), d.y()});
    update();
}

void EditorPanelDragHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!enabled || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    dragging_ = false;
    if (onDoubleClick)
        onDoubleClick();
}

void EditorPanelDragHandle::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void EditorPanelDragHandle::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace vorn
