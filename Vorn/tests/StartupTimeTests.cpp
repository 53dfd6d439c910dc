#include "Vorn/App/StartupTime.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateServicesTestSupport.h"
#include "VaultManagerFixture.h"

#include <QOpenGLWidget>
#include <gtest/gtest.h>

namespace vorn {
namespace {

size_t firstFrameLines(const testing::LogLines& log) {
    size_t count = 0;
    for (const std::string& line : log.lines())
        if (line.find("First frame of the restored canvas after") != std::string::npos)
            ++count;
    return count;
}

TEST(StartupTimeTests, OnlyTheFirstFrameThatShowsAnInstalledCanvasIsReported) {
    testing::LogLines log;
    QOpenGLWidget surface;
    CanvasState state{vorn::testing::canvasStateServices()};
    QElapsedTimer sinceStart;
    sinceStart.start();
    reportFirstCanvasFrame(surface, state, sinceStart);

    emit surface.frameSwapped(); // the start screen, or the canvas still to come
    state.setCurrentCanvasPath(QUrl::fromLocalFile("/vault/Canvases/A.json"));
    state.setIsInstallingLoadedCanvas(true);
    emit surface.frameSwapped(); // the canvas is still being installed
    EXPECT_EQ(firstFrameLines(log), 0u);

    state.setIsInstallingLoadedCanvas(false);
    emit surface.frameSwapped();
    emit surface.frameSwapped();
    EXPECT_EQ(firstFrameLines(log), 1u);
}

} // namespace
} // namespace vorn
