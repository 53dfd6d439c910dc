#include "Vorn/views/ToastOverlayWindow.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/views/ToastView.h"
#include "Vorn/views/ToastWindowContent.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

namespace vorn {

namespace {

// Takes the clicks that land on the toast and hands them to its button. It
// draws nothing: the toast is drawn by the overlay beneath it.
class ToastHitArea final : public QWidget {
public:
    ToastHitArea(ToastOverlayWindow& overlay, QWidget* window) : QWidget(window), overlay_(overlay) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        ToastView* view = overlay_.content()->toastView();
        if (!view || !view->actionButton())
            return;
        const QPoint inButton =
            view->actionButton()->mapFrom(parentWidget(), mapToParent(event->position().toPoint()));
        if (view->actionButton()->rect().contains(inButton))
            view->actionButton()->click();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    ToastOverlayWindow& overlay_;
};

} // namespace

ToastOverlayWindow::ToastOverlayWindow(ToastManager& manager, QWidget* window, ThemeManager& theme)
    : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    content_ = new ToastWindowContent(manager, theme, *this);
    content_->setGeometry(rect());
    hitArea_ = new ToastHitArea(*this, window);
    window->installEventFilter(this);
    for (QWidget* sibling : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        watchSibling(sibling);
    show();
    raiseAboveSiblings();
}

ToastOverlayWindow::~ToastOverlayWindow() {
    delete hitArea_.data();
}

void ToastOverlayWindow::setHitRegion(const QRect& region) {
    hitRegion_ = region.isValid() && !region.isEmpty() ? region : QRect();
    if (!hitArea_)
        return;
    if (hitRegion_.isNull()) {
        hitArea_->hide();
        return;
    }
    hitArea_->setGeometry(hitRegion_);
    hitArea_->show();
    hitArea_->raise();
}

bool ToastOverlayWindow::hitTest(const QPoint& point) const {
    return hitRegion_.width() > 0 && hitRegion_.height() > 0 && hitRegion_.contains(point);
}

void ToastOverlayWindow::watchSibling(QObject* sibling) {
    if (sibling != this && sibling != hitArea_.data() && sibling->isWidgetType())
        sibling->installEventFilter(this);
}

void ToastOverlayWindow::raiseAboveSiblings() {
    raise();
    if (hitArea_)
        hitArea_->raise();
}

bool ToastOverlayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            content_->setGeometry(rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // Widgets added to the window later stack above earlier ones; the
            // toast stays on top of them.
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child != hitArea_.data()) {
                watchSibling(child);
                raiseAboveSiblings();
            }
        }
    } else if (event->type() == QEvent::ZOrderChange && watched->parent() == parentWidget() &&
               watched != hitArea_.data()) {
        // A sibling raised over the overlay (a window restacking its own
        // layers): the toast goes back on top.
        raiseAboveSiblings();
    }
    return QWidget::eventFilter(watched, event);
}

void installToastOverlayWindow(ToastManager& manager, ThemeManager& theme, QWidget* window) {
    if (manager.overlay())
        return;
    if (!window)
        window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible() && candidate->isWindow() && !(candidate->windowType() == Qt::Popup) &&
                !(candidate->windowType() == Qt::ToolTip)) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return;
    manager.setOverlay(new ToastOverlayWindow(manager, window, theme));
}

ToastOverlayWindow* toastOverlayWindow(const ToastManager& manager) {
    return qobject_cast<ToastOverlayWindow*>(manager.overlay());
}

} // namespace vorn
