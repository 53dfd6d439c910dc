#pragma once

// The process-wide services the window's actions reach, passed to them as
// one small value so that tests can hand in their own. None is owned: each
// outlives the window. GUI thread only.

#include <QString>

namespace vorn {

class CanvasState;
class CanvasStateManager;
class NodeFactory;
class OnboardingManager;
class PostHogAnalyticsService;
class ToastManager;
class VaultCoordinator;
class VaultManager;

struct WindowServices {
    VaultManager& vaultManager;
    CanvasStateManager& canvasStateManager;
    NodeFactory& nodeFactory;
    OnboardingManager& onboarding;
    VaultCoordinator& vaultCoordinator;
    PostHogAnalyticsService& analytics;
    ToastManager& toasts;

    ToastManager& toastManager() const { return toasts; }

    // A warning toast of 2.5 seconds without action; it replaces the toast
    // on screen and restarts the dismissal.
    void showWarningToast(const QString& message) const;
    // Writes the canvas document now, in a task of its own, instead of
    // waiting for the auto-save debounce.
    void saveCanvasNow(CanvasState& canvasState) const;
};

} // namespace vorn
