#include "Vorn/Window/CanvasNoticeToasts.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Toasts/ToastManager.h"

namespace vorn {

ToastData toastForNotice(const CanvasNotice& notice) {
    ToastData toast;
    toast.message = notice.message;
    switch (notice.style) {
    case CanvasNotice::Style::info:
        toast.style = ToastStyle::info;
        break;
    case CanvasNotice::Style::warning:
        toast.style = ToastStyle::warning;
        break;
    }
    toast.duration = notice.duration;
    toast.actionLabel = notice.actionLabel;
    toast.action = notice.action;
    return toast;
}

QMetaObject::Connection showCanvasNotices(CanvasPresentationRequests& requests, ToastManager& toasts) {
    return QObject::connect(&requests, &CanvasPresentationRequests::noticeReported, &toasts,
                            [&toasts](const CanvasNotice& notice) { toasts.show(toastForNotice(notice)); });
}

} // namespace vorn
