#include "Vorn/views/VornModal.h"

#include "Vorn/views/KitPainting.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

namespace vorn {

namespace {

constexpr int windowMargin = 16;
constexpr int fadeMilliseconds = 200;

} // namespace

void paintVornPanelSurface(QPainter& painter, const QRectF& rect, const ThemeProtocol& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.uiSurface);
    painter.drawPath(continuousRoundedRect(rect, 18));
    strokeInside(painter, rect, 18, withOpacity(theme.nodeBorderColor, 0.4), 0.5);
    painter.restore();
}

VornPanelSurface::VornPanelSurface(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void VornPanelSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintVornPanelSurface(painter, QRectF(rect()), theme_.selectedTheme());
}

VornModal::VornModal(QWidget* window, double width, bool dismissalDisabled,
                     std::function<QWidget*()> presented, ThemeManager& theme)
    : QWidget(window), width_(width), dismissalDisabled_(dismissalDisabled), builder_(std::move(presented)),
      theme_(theme) {
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
            effect->setOpacity(opacity_);
        update();
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        setGraphicsEffect(nullptr);
        if (presented_)
            return;
        delete content_.data();
        contentHeight_.reset();
        hide();
    });
    if (window)
        window->installEventFilter(this);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void VornModal::setPresented(bool presented) {
    if (presented == presented_)
        return;
    presented_ = presented;
    if (presented) {
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        rebuild();
        show();
        raise();
        fadeTo(1);
    } else {
        fadeTo(0);
    }
    emit presentedChanged(presented);
}

void VornModal::rebuild() {
    delete content_.data();
    contentHeight_.reset();
    content_ = builder_ ? builder_() : nullptr;
    if (content_) {
        scroll_->setWidget(content_);
        // The panel draws the background; the scroll area would fill one.
        content_->setAutoFillBackground(false);
        content_->installEventFilter(this);
        content_->show();
    }
    layoutPanel();
    if (content_)
        content_->setFocus(Qt::OtherFocusReason);
}

void VornModal::fadeTo(double opacity) {
    fade_->stop();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity_);
        setGraphicsEffect(effect);
    }
    fade_->setStartValue(opacity_);
    fade_->setEndValue(opacity);
    fade_->start();
}

void VornModal::dismiss() {
    if (dismissalDisabled_)
        return;
    setPresented(false);
}

std::function<void()> VornModal::presentationDismiss(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* modal = qobject_cast<const VornModal*>(w)) {
            QPointer<VornModal> guarded(const_cast<VornModal*>(modal));
            return [guarded] {
                if (guarded)
                    guarded->dismiss();
            };
        }
    }
    return {};
}

void VornModal::measureContent() {
    if (!content_)
        return;
    // Style sheets and fonts apply at polish and change the sizes.
    content_->ensurePolished();
    const int panelWidth = panelRect_.width();
    const int h =
        content_->hasHeightForWidth() ? content_->heightForWidth(panelWidth) : content_->sizeHint().height();
    contentHeight_ = std::max(0, h);
}

void VornModal::layoutPanel() {
    const int W = width();
    const int H = height();
    const int panelWidth = std::max(0, std::min(W - 2 * windowMargin, static_cast<int>(width_)));
    panelRect_.setWidth(panelWidth);
    measureContent();
    const int limit = std::max(0, H - 2 * windowMargin);
    const int panelHeight = contentHeight_ ? std::min(limit, *contentHeight_) : H;
    panelRect_ = QRect((W - panelWidth) / 2, (H - panelHeight) / 2, panelWidth, panelHeight);
    scroll_->setGeometry(panelRect_);
    scroll_->verticalScrollBar()->setVisible(contentHeight_ && *contentHeight_ > panelHeight);
    update();
}

bool VornModal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && presented_) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    } else if ((watched == content_.data() || watched == scroll_->viewport()) &&
               event->type() == QEvent::LayoutRequest) {
        // The content changed what it needs (a message appeared): the panel follows.
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void VornModal::mousePressEvent(QMouseEvent* event) {
    // The backdrop takes the click so nothing below reacts, and closes nothing.
    event->accept();
}

void VornModal::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 64));
    const QRectF panel = QRectF(panelRect_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.uiSurface);
    painter.drawPath(continuousRoundedRect(panel, 24));
    strokeInside(painter, panel, 24, withOpacity(theme.nodeBorderColor, 0.4), 0.5);
}

} // namespace vorn
