#pragma once

// Shows the notices a canvas model reports as the window's toasts.

#include "Vorn/Toasts/ToastData.h"

#include <QMetaObject>

namespace vorn {

class CanvasPresentationRequests;
class ToastManager;
struct CanvasNotice;

// The toast that shows the notice: its text, style, duration and action.
ToastData toastForNotice(const CanvasNotice& notice);

// Every notice the requests report from now on is shown by the manager at
// once; the connection ends with either object.
QMetaObject::Connection showCanvasNotices(CanvasPresentationRequests& requests, ToastManager& toasts);

} // namespace vorn
