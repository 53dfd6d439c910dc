#include "Vorn/Window/AgentBridgeCanvasViewport.h"

#include <QPointer>
#include <QWidget>

namespace vorn::AgentBridgeCanvasViewport {

namespace {
QPointer<QWidget>& viewportView() {
    static QPointer<QWidget> view;
    return view;
}
} // namespace

void set(QWidget* view) {
    viewportView() = view;
}
QWidget* get() {
    return viewportView().data();
}

} // namespace vorn::AgentBridgeCanvasViewport
