#include "Vorn/Window/WindowChrome.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace vorn {

void CatalystChromeState::setIsFullScreen(bool value) {
    if (value == isFullScreen_)
        return;
    isFullScreen_ = value;
    emit isFullScreenChanged(value);
}

void CatalystChromeState::update(const QWidget& window) {
    setIsFullScreen(window.windowState().testFlag(Qt::WindowFullScreen));
}

void CatalystChromeState::updateFromScenes() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized() || window->windowType() != Qt::Window)
            continue;
        update(*window);
        return;
    }
}

QtWindowChrome::QtWindowChrome(QWidget& window, CatalystChromeState& state)
    : QObject(&window), window_(&window), state_(state) {
    window.installEventFilter(this);
    if (isFrameless())
        buildButtons();
    state_.update(window);
}

bool QtWindowChrome::isFrameless() const {
    return window_ && window_->windowFlags().testFlag(Qt::FramelessWindowHint);
}

QAbstractButton* QtWindowChrome::windowButton(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)].data() : nullptr;
}

void QtWindowChrome::buildButtons() {
    // The colours say what each does, as desktop users know them.
    struct Kind {
        const char* name;
        const char* colour;
    };
    static constexpr std::array<Kind, 3> kinds{
        {{"close", "#ff5f57"}, {"minimise", "#febc2e"}, {"zoom", "#28c840"}}};
    for (size_t index = 0; index < kinds.size(); ++index) {
        auto* button = new QPushButton(window_);
        button->setObjectName(QStringLiteral("WindowButton_") + QLatin1String(kinds[index].name));
        button->setAccessibleName(QString::fromLatin1(kinds[index].name));
        button->setFixedSize(buttonSize, buttonSize);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                .arg(QLatin1String(kinds[index].colour))
                .arg(buttonSize / 2));
        button->hide();
        buttons_[index] = button;
    }
    connect(buttons_[0], &QAbstractButton::clicked, window_, &QWidget::close);
    connect(buttons_[1], &QAbstractButton::clicked, window_, &QWidget::showMinimized);
    connect(buttons_[2], &QAbstractButton::clicked, this, &QtWindowChrome::performTitlebarDoubleClick);
}

void QtWindowChrome::setBarHeight(double height) {
    barHeight_ = height;
    layoutButtons();
}

void QtWindowChrome::layoutButtons() {
    if (!window_ || !buttons_[0])
        return;
    const bool shown = barHeight_ > 0 && !window_->windowState().testFlag(Qt::WindowFullScreen);
    const int y = int(std::lround((barHeight_ - buttonSize) / 2));
    for (size_t index = 0; index < buttons_.size(); ++index) {
        QAbstractButton* button = buttons_[index];
        if (!button)
            continue;
        button->move(closeButtonX + int(index) * (buttonSize + buttonSpacing), y);
        button->setVisible(shown);
        button->raise();
    }
}

void QtWindowChrome::beginWindowDrag() {
    if (!window_)
        return;
    if (QWindow* handle = window_->windowHandle())
        handle->startSystemMove();
}

void QtWindowChrome::performTitlebarDoubleClick() {
    if (!window_ || window_->isFullScreen())
        return;
    if (window_->isMaximized())
        window_->showNormal();
    else
        window_->showMaximized();
}

bool QtWindowChrome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            state_.update(*window_);
            layoutButtons();
            break;
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ChildAdded:
            // A layer added later must not cover the buttons.
            layoutButtons();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
