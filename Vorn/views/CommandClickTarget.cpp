#include "Vorn/views/CommandClickTarget.h"

#include <QEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <algorithm>

namespace vorn {

CommandClickTarget::CommandClickTarget(std::function<void()> action, QWidget* host)
    : QWidget(host), action_(std::move(action)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    attach();
}

CommandClickTarget::~CommandClickTarget() {
    if (watched_)
        watched_->removeEventFilter(this);
}

void CommandClickTarget::attach() {
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = nullptr;
    pressed_ = false;
    QWidget* host = parentWidget();
    if (host && window() && window() != this) {
        host->installEventFilter(this);
        watched_ = host;
    }
}

bool CommandClickTarget::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        attach();
    return QWidget::event(event);
}

bool CommandClickTarget::begins(const QMouseEvent& event) const {
    if (event.button() != Qt::LeftButton || !(event.modifiers() & Qt::ControlModifier))
        return false;
    if (event.source() != Qt::MouseEventNotSynthesized)
        return false;
    const auto type = event.device() ? event.device()->type() : QInputDevice::DeviceType::Mouse;
    if (type != QInputDevice::DeviceType::Mouse && type != QInputDevice::DeviceType::TouchPad)
        return false;
    const QPoint local = mapFrom(parentWidget(), event.position().toPoint());
    return rect().contains(local);
}

bool CommandClickTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_.data())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (begins(*static_cast<QMouseEvent*>(event))) {
            pressed_ = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (pressed_) {
            pressed_ = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (rect().contains(mapFrom(parentWidget(), mouse->position().toPoint())) && action_) {
                auto action = action_;
                action();
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QRectF hoverPreviewFrame(QPointF anchor, QSizeF preferredSize, QRectF container) {
    const double w = std::max(0.0, std::min(preferredSize.width(), container.width() - 36));
    const double h = std::max(0.0, std::min(preferredSize.height(), container.height() - 36));
    double cx = container.right() - anchor.x() > w + 36 ? anchor.x() + 18 + w / 2 : anchor.x() - 18 - w / 2;
    double cy = anchor.y() - 10 - h / 2;
    // The near edge wins when the two bounds disagree.
    cx = std::max(std::min(cx, container.right() - 18 - w / 2), container.left() + 18 + w / 2);
    cy = std::max(std::min(cy, container.bottom() - 18 - h / 2), container.top() + 18 + h / 2);
    return QRectF(cx - w / 2, cy - h / 2, w, h);
}

} // namespace vorn
