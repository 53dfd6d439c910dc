#include "Vorn/Vault/Browser/VaultSidebar.h"

#include "Vorn/Vault/Browser/VaultBrowserView.h"
#include "Vorn/Vault/VaultCoordinator.h"

#include <QMouseEvent>
#include <QRegion>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace vorn {

VaultSidebar::VaultSidebar(VaultBrowserViewModel& viewModel, VaultCoordinator& coordinator,
                           CanvasState& canvasState, ThemeManager& theme, CanvasFilter& filter,
                           VaultDirectory& directory, AuthState& auth, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator) {
    setMouseTracking(true);
    browser_ =
        new VaultBrowserView(viewModel, coordinator, canvasState, theme, filter, directory, auth, this);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(320);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setVisibleWidth(value.toDouble()); });
    shown_ = coordinator_.isVaultBrowserShown();
    visibleWidth_ = shown_ ? panelWidth_ : 0;
    connect(&coordinator_, &VaultCoordinator::changed, this, [this] {
        if (coordinator_.isVaultBrowserShown() != shown_)
            setShown(coordinator_.isVaultBrowserShown());
    });
    layoutPanel();
}

void VaultSidebar::setPanelWidth(double width) {
    const double clamped = std::clamp(width, minimumWidth, maximumWidth);
    if (clamped == panelWidth_)
        return;
    panelWidth_ = clamped;
    if (shown_ && slide_->state() != QAbstractAnimation::Running)
        setVisibleWidth(panelWidth_);
}

void VaultSidebar::setShown(bool shown, bool animated) {
    shown_ = shown;
    const double target = shown ? panelWidth_ : 0;
    slide_->stop();
    if (!animated) {
        setVisibleWidth(target);
        return;
    }
    slide_->setStartValue(visibleWidth_);
    slide_->setEndValue(target);
    slide_->start();
}

void VaultSidebar::setVisibleWidth(double width) {
    visibleWidth_ = width;
    layoutPanel();
    if (onWidthChanged)
        onWidthChanged(visibleWidth_);
}

void VaultSidebar::layoutPanel() {
    // The panel keeps its full width and slides out past the leading edge,
    // so its content does not reflow while it collapses.
    const int panel = static_cast<int>(std::round(panelWidth_));
    const int left = static_cast<int>(std::round(visibleWidth_ - panelWidth_));
    browser_->setGeometry(left, 0, panel, height());
    browser_->setVisible(visibleWidth_ > 0.5);
    const int visible = static_cast<int>(std::round(visibleWidth_));
    if (visible <= 0)
        setMask(QRegion(0, 0, 1, 1)); // an empty mask would mean no mask at all
    else
        setMask(QRegion(0, 0, visible + static_cast<int>(handleWidth), height()));
}

void VaultSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

bool VaultSidebar::onHandle(QPointF point) const {
    return shown_ && point.x() >= visibleWidth_ - handleWidth / 2 && point.x() <= visibleWidth_ + handleWidth;
}

void VaultSidebar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onHandle(event->position())) {
        resizing_ = true;
        event->accept();
        return;
    }
    event->ignore();
}

void VaultSidebar::mouseMoveEvent(QMouseEvent* event) {
    if (resizing_) {
        setPanelWidth(event->position().x());
        return;
    }
    setCursor(onHandle(event->position()) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void VaultSidebar::mouseReleaseEvent(QMouseEvent* event) {
    if (resizing_ && event->button() == Qt::LeftButton) {
        resizing_ = false;
        setPanelWidth(event->position().x());
    }
}

} // namespace vorn
