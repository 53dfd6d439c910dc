#pragma once

// The start-up time as a user meets it: from the process start until the
// canvas surface presents its first frame with a canvas installed. It is
// logged once, as "🖼️ First frame of the restored canvas after <ms> ms",
// and never again in the process. GUI thread only; the surface and the
// canvas state outlive the report.

#include <QElapsedTimer>

class QOpenGLWidget;

namespace vorn {

class CanvasState;

void reportFirstCanvasFrame(QOpenGLWidget& surface, CanvasState& canvasState, QElapsedTimer sinceStart);

} // namespace vorn
