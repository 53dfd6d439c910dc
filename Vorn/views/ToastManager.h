#pragma once

// Shows the one toast of the process. `show` replaces the toast on screen,
// cancels the pending dismissal of the previous one and schedules its own
// after the toast's duration; the dismissal clears the toast only while it
// is still the one shown. The toast view observes `currentToast`.
//
// `shared()` is the process-wide manager, created on first use and kept for
// the life of the process. GUI thread only.

#include "Vorn/views/ToastData.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace vorn {

class ToastManager final : public QObject {
    Q_OBJECT

public:
    explicit ToastManager(QObject* parent = nullptr);

    const std::optional<ToastData>& currentToast() const { return currentToast_; }

    void show(ToastData toast);
    // Clears the toast with this identifier if it is the one shown.
    void dismiss(const QUuid& id);
    // Whether a dismissal is scheduled.
    bool hasPendingDismissal() const { return dismissTimer_.isActive(); }

    static ToastManager& shared();

signals:
    void currentToastChanged();
    // Every toast handed to `show`, in order (observers and tests).
    void toastShown(const vorn::ToastData& toast);

private:
    std::optional<ToastData> currentToast_;
    QTimer dismissTimer_;
    QUuid dismissID_;
};

} // namespace vorn
