#include "Vorn/views/ToastManager.h"

#include <array>
#include <cmath>

namespace vorn {

std::string_view caseName(ToastStyle style) {
    static constexpr std::array<std::string_view, 8> names{"success", "error", "info", "warning",
                                                           "link",    "undo",  "redo", "circleNote"};
    return names[static_cast<std::size_t>(style)];
}

ToastManager::ToastManager(QObject* parent) : QObject(parent) {
    dismissTimer_.setSingleShot(true);
    connect(&dismissTimer_, &QTimer::timeout, this, [this] { dismiss(dismissID_); });
}

void ToastManager::show(ToastData toast) {
    dismissTimer_.stop();
    const auto ms = std::isfinite(toast.duration) ? std::max(0.0, toast.duration) * 1000.0 : 0.0;
    dismissID_ = toast.id;
    currentToast_ = toast;
    emit currentToastChanged();
    emit toastShown(*currentToast_);
    dismissTimer_.start(static_cast<int>(std::llround(ms)));
}

void ToastManager::dismiss(const QUuid& id) {
    if (!currentToast_ || currentToast_->id != id)
        return;
    currentToast_.reset();
    emit currentToastChanged();
}

ToastManager& ToastManager::shared() {
    // Never destroyed: toasts may be shown until the process ends.
    static ToastManager* manager = new ToastManager;
    return *manager;
}

} // namespace vorn
