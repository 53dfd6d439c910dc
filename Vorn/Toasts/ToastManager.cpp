#include "Vorn/Toasts/ToastManager.h"

#include "Vorn/Toasts/VaultPushNotificationCenter.h"

#include <QWidget>
#include <array>
#include <cmath>
#include <limits>

namespace vorn {

std::string_view caseName(ToastStyle style) {
    static constexpr std::array<std::string_view, 8> names{"success", "error", "info", "warning",
                                                           "link",    "undo",  "redo", "circleNote"};
    return names[static_cast<std::size_t>(style)];
}

namespace {

// The timer's interval for a duration in seconds: not negative, finite, and
// within what a timer can hold.
int dismissalMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double ms = seconds * 1000.0;
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
    return ms >= limit ? std::numeric_limits<int>::max() : static_cast<int>(std::llround(ms));
}

} // namespace

ToastManager::ToastManager(QObject* parent) : QObject(parent) {
    dismissTimer_.setSingleShot(true);
    connect(&dismissTimer_, &QTimer::timeout, this, [this] { dismiss(dismissID_); });
}

void ToastManager::observePushes(VaultPushNotificationCenter& pushes) {
    connect(
        &pushes, &VaultPushNotificationCenter::pushToGitHubSucceeded, this,
        [this] {
            show(ToastData{QUuid::createUuid(),
                           QStringLiteral("Push succeeded!"),
                           ToastStyle::success,
                           3.0,
                           std::nullopt,
                           {}});
        },
        Qt::QueuedConnection);
}

ToastManager::~ToastManager() {
    delete overlay_.data();
}

void ToastManager::setCurrentToast(std::optional<ToastData> toast) {
    currentToast_ = std::move(toast);
    emit currentToastChanged();
}

void ToastManager::show(ToastData toast) {
    dismissTimer_.stop();
    dismissID_ = toast.id;
    setCurrentToast(toast);
    emit toastShown(*currentToast_);
    dismissTimer_.start(dismissalMilliseconds(toast.duration));
}

void ToastManager::dismiss(const QString& message) {
    if (!currentToast_ || currentToast_->message != message)
        return;
    dismissTimer_.stop();
    setCurrentToast(std::nullopt);
}

void ToastManager::dismiss(const QUuid& id) {
    if (!currentToast_ || currentToast_->id != id)
        return;
    setCurrentToast(std::nullopt);
}

void ToastManager::performAction(const QUuid& id) {
    if (!currentToast_ || currentToast_->id != id || !currentToast_->action)
        return;
    auto action = currentToast_->action;
    action();
    // An action may show a toast of its own (an undo that reports its result);
    // that one stays.
    if (!currentToast_ || currentToast_->id != id)
        return;
    dismissTimer_.stop();
    setCurrentToast(std::nullopt);
}

QWidget* ToastManager::overlay() const {
    return overlay_.data();
}

void ToastManager::setOverlay(QWidget* overlay) {
    overlay_ = overlay;
}

} // namespace vorn
