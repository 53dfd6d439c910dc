#pragma once

// Shows the one toast of the process. `show` replaces the toast on screen at
// once (there is no queue), cancels the pending dismissal of the previous one
// and schedules its own after the toast's duration; that dismissal clears the
// toast only while it is still the one shown, so an older timer never removes
// a newer toast. A duration that is negative or not finite counts as 0.
//
// The toast is drawn by the overlay (ToastOverlayWindow in Vorn/views), a
// raised child of the application window that passes every click through
// except on the toast; the views' `installToastOverlayWindow` creates it once
// and hands it to the manager, which deletes it with itself. Toasts shown
// before that only change `currentToast`.
//
// The application's one manager is made with its services. GUI thread only.

#include "Vorn/Toasts/ToastData.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QWidget;

namespace vorn {

class VaultPushNotificationCenter;

class ToastManager final : public QObject {
    Q_OBJECT

public:
    explicit ToastManager(QObject* parent = nullptr);
    ~ToastManager() override;

    // Shows a toast each time a Vault's push to GitHub succeeds.
    void observePushes(VaultPushNotificationCenter& pushes);

    const std::optional<ToastData>& currentToast() const { return currentToast_; }
    // Shows or takes away a toast directly, without touching the dismissal.
    void setCurrentToast(std::optional<ToastData> toast);

    void show(ToastData toast);
    // Clears the current toast if its message is exactly `message`, and
    // cancels its dismissal; otherwise nothing happens.
    void dismiss(const QString& message);
    // Clears the toast with this identifier if it is the one shown.
    void dismiss(const QUuid& id);
    // The action button of the toast `id` was used: runs its action, then
    // takes the toast away at once unless the action showed another one.
    void performAction(const QUuid& id);
    // Whether a dismissal is scheduled.
    bool hasPendingDismissal() const { return dismissTimer_.isActive(); }

    // The overlay the views installed, or nullptr; the manager owns it from
    // then on.
    QWidget* overlay() const;
    void setOverlay(QWidget* overlay);

signals:
    void currentToastChanged();
    // Every toast handed to `show`, in order (observers and tests).
    void toastShown(const vorn::ToastData& toast);

private:
    std::optional<ToastData> currentToast_;
    QTimer dismissTimer_;
    QUuid dismissID_;
    QPointer<QWidget> overlay_;
};

} // namespace vorn
