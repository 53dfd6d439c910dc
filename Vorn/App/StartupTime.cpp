#include "Vorn/App/StartupTime.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Base/Log.h"

#include <QOpenGLWidget>
#include <memory>

namespace vorn {

void reportFirstCanvasFrame(QOpenGLWidget& surface, CanvasState& canvasState, QElapsedTimer sinceStart) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        &surface, &QOpenGLWidget::frameSwapped, &canvasState, [&canvasState, sinceStart, connection] {
            if (!canvasState.currentCanvasPath() || canvasState.isInstallingLoadedCanvas())
                return;
            QObject::disconnect(*connection);
            Log::print(QStringLiteral("🖼️ First frame of the restored canvas after %1 ms")
                           .arg(sinceStart.elapsed()));
        });
}

} // namespace vorn
