#pragma once

// The view the agent bridge fits viewports to and captures the visible
// canvas from: the window's canvas host, set by the canvas view and held
// weakly (absent once that view is gone). Until the bridge exists, this is
// the one place that records it. GUI thread only.

class QWidget;

namespace vorn::AgentBridgeCanvasViewport {

void set(QWidget* view);
QWidget* get();

} // namespace vorn::AgentBridgeCanvasViewport
