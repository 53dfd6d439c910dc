// Time to the first frame after switching canvases: from handing a loaded
// canvas (1,000 or 10,000 nodes) to the window's canvas state as the pending
// snapshot, as the canvas documents part does, until the canvas surface has
// presented the first frame of the installed canvas. This covers the canvas
// view's deferred installation, its host sync (frames of every node for the
// input view), the snapshot cover's end and one paint of the GL surface with
// every standard render layer installed (dot grid and ink, then the nodes,
// links and overlays the window draws), so the nodes in view are laid out
// for the first time in the measured frame. The 160 × 60 nodes lie on a
// grid 200 × 100 apart, so a 1280 × 800 view shows about 50 of them.
// Run under `xvfb-run -a` (Mesa's llvmpipe); wall time.

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "support/canvas_window.h"
#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vorn;

LoadedCanvasSnapshot makeCanvas(int nodes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(0, 40);
    LoadedCanvasSnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    snapshot.path = QUrl::fromLocalFile(QStringLiteral("/tmp/bench-canvas-%1.json").arg(seed));
    snapshot.name = QStringLiteral("Bench");
    for (int i = 0; i < nodes; ++i) {
        const Point position{(i % 100) * 200.0 + jitter(rng), (i / 100) * 100.0 + jitter(rng)};
        NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Node %1").arg(i),
                                       Rect(0, 0, 160, 60), position);
        snapshot.nodes.push_back(std::move(node));
    }
    return snapshot;
}

void BM_FirstFrameAfterCanvasSwitch(benchmark::State& run) {
    const int nodes = static_cast<int>(run.range(0));
    CanvasState state{vorn::testing::canvasStateServices()};
    state.canvasTabs().canvasDidLoad(QUuid::createUuid(), true);
    bench::CanvasWindow window(state);
    QCoreApplication::processEvents();
    const LoadedCanvasSnapshot canvases[2] = {makeCanvas(nodes, 1), makeCanvas(nodes, 2)};
    int which = 0;
    for (auto _ : run) {
        LoadedCanvasSnapshot next = canvases[which];
        next.id = QUuid::createUuid();
        which ^= 1;
        QEventLoop loop;
        bool presented = false;
        const auto connection = QObject::connect(&window.surface(), &QOpenGLWidget::frameSwapped, &loop, [&] {
            if (!state.isInstallingLoadedCanvas()) {
                presented = true;
                loop.quit();
            }
        });
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        state.setIsInstallingLoadedCanvas(true);
        state.setPendingLoadedCanvasSnapshot(std::move(next));
        loop.exec();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        if (!presented) {
            run.SkipWithError("no frame was presented");
            break;
        }
        run.SetIterationTime(ms / 1000);
    }
    run.counters["nodes"] = nodes;
}
BENCHMARK(BM_FirstFrameAfterCanvasSwitch)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
