#include "Vorn/views/ToastWindowContent.h"

#include "Vorn/Theme/SpringAnimation.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/ToastOverlayWindow.h"
#include "Vorn/views/ToastView.h"

#include <QPainter>
#include <cmath>

namespace vorn {

ToastWindowContent::ToastWindowContent(ToastManager& manager, ThemeManager& theme,
                                       ToastOverlayWindow& overlay)
    : QWidget(&overlay), manager_(manager), theme_(theme), overlay_(overlay) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    slide_ = new SpringAnimation(0.4, 0.82, this);
    // The current toast at installation is not drawn: the watch starts with it.
    if (manager_.currentToast())
        watchedID_ = manager_.currentToast()->id;
    connect(&manager_, &ToastManager::currentToastChanged, this, &ToastWindowContent::currentToastChanged);
    connect(slide_, &SpringAnimation::valueChanged, this, [this] { layoutToast(); });
    connect(slide_, &SpringAnimation::finished, this, [this] {
        if (slide_->target() == hiddenOffset)
            hideFinished();
    });
}

double ToastWindowContent::slideOffset() const {
    return slide_->value();
}

double ToastWindowContent::slideTarget() const {
    return slide_->target();
}

void ToastWindowContent::currentToastChanged() {
    const auto& current = manager_.currentToast();
    std::optional<QUuid> id = current ? std::optional<QUuid>(current->id) : std::nullopt;
    if (id == watchedID_)
        return;
    const bool hadToast = watchedID_.has_value();
    watchedID_ = id;
    if (current) {
        visibleToast_ = current;
        delete view_.data();
        view_ = new ToastView(*current, manager_, theme_, this);
        view_->show();
        slide_->setValue(hiddenOffset);
        slide_->animateTo(0);
        return;
    }
    if (!hadToast)
        return;
    slide_->animateTo(hiddenOffset);
    updateHitRegion();
}

void ToastWindowContent::hideFinished() {
    if (manager_.currentToast())
        return;
    visibleToast_.reset();
    delete view_.data();
    slide_->setValue(hiddenOffset);
    overlay_.setHitRegion(QRect());
    update();
}

void ToastWindowContent::layoutToast() {
    if (view_) {
        const QSize size = view_->sizeHint();
        const int x = (width() - size.width()) / 2;
        const int y = static_cast<int>(std::lround(topInset + slide_->value()));
        view_->setGeometry(x, y, size.width(), size.height());
    }
    updateHitRegion();
    update();
}

void ToastWindowContent::resizeEvent(QResizeEvent*) {
    layoutToast();
}

void ToastWindowContent::updateHitRegion() {
    // Against the target, not the drawn value: once a hide begins nothing of
    // the overlay takes clicks, though the toast is still on screen.
    if (view_ && view_->width() > 0 && view_->height() > 0 && slide_->target() > 1 + hiddenOffset) {
        const QRect frame(view_->mapTo(overlay_.parentWidget(), QPoint(0, 0)), view_->size());
        overlay_.setHitRegion(frame.adjusted(-4, -4, 4, 4));
    } else {
        overlay_.setHitRegion(QRect());
    }
}

void ToastWindowContent::paintEvent(QPaintEvent*) {
    if (!view_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, continuousRoundedRect(QRectF(view_->geometry()), 14), QColor(0, 0, 0, 38), 12, 0, 4);
}

} // namespace vorn
