#include "Vorn/Window/WindowServices.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"

#include <QPointer>

namespace vorn {

void WindowServices::showWarningToast(const QString& message) const {
    ToastData toast;
    toast.message = message;
    toast.style = ToastStyle::warning;
    toast.duration = 2.5;
    toastManager().show(std::move(toast));
}

void WindowServices::saveCanvasNow(CanvasState& canvasState) const {
    [](CanvasStateManager& manager, QPointer<CanvasState> state) -> QCoro::Task<void> {
        co_await manager.autoSave(state);
    }(canvasStateManager, QPointer(&canvasState));
}

} // namespace vorn
