// A tab switch between two open canvases, as the window runs it: the tab
// strip's selection goes through the Vault coordinator's loader (the
// canvas state manager saves the shown canvas, reads the other from its
// file and installs it), and the time ends when the canvas surface has
// presented the first frame of the canvas switched to. Each canvas holds
// 1,000 notes. Run under `xvfb-run -a` (Mesa's llvmpipe); wall time.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "support/canvas_window.h"
#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <qcoro/qcorotask.h>

namespace {

using namespace vorn;

constexpr int kNodesPerCanvas = 1'000;

std::vector<NoteNode> tabsBenchNodes(const QString& prefix) {
    std::vector<NoteNode> nodes;
    nodes.reserve(kNodesPerCanvas);
    for (int i = 0; i < kNodesPerCanvas; ++i)
        nodes.push_back(NoteNode::make(QUuid::createUuid(), QStringLiteral("%1 %2").arg(prefix).arg(i),
                                       Rect(0, 0, 160, 60), Point{(i % 40) * 200.0, (i / 40) * 100.0}));
    return nodes;
}

void BM_TabSwitchBetweenTwoOpenCanvases(benchmark::State& run) {
    QTemporaryDir dir;
    WorkspaceIndex index(QUrl::fromLocalFile(dir.filePath("store")));
    VaultManager vault(index);
    auto opened =
        QCoro::waitFor(vault.initialize(QUrl::fromLocalFile(dir.filePath("Vault")),
                                        VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt));
    if (!opened) {
        run.SkipWithError("cannot open the benchmark Vault");
        return;
    }
    QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
    ToastManager toasts;
    CanvasStateManager canvases(vault, CRDTCoordinator::shared(), toasts, 2.0);
    canvases.setDefaults(&defaults);
    std::vector<QUrl> urls;
    for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second")}) {
        const QUrl url = *vault.canvasFileURL(name);
        if (!QCoro::waitFor(
                vault.saveCanvas({tabsBenchNodes(name), {}, {}, {}, CanvasMarks{}, {}, std::nullopt, url}))) {
            run.SkipWithError("cannot write a benchmark canvas");
            return;
        }
        urls.push_back(url);
    }

    CanvasState state{vorn::testing::canvasStateServices()};
    VaultCoordinator coordinator;
    coordinator.setVaultManager(&vault);
    coordinator.setCanvasStateManager(&canvases);
    coordinator.bindCanvasState(state);
    bench::CanvasWindow window(state);
    CanvasTabsController& tabs = state.canvasTabs();
    if (!QCoro::waitFor(tabs.openCanvas(urls[0], false)) || !QCoro::waitFor(tabs.openCanvas(urls[1], true))) {
        run.SkipWithError("cannot open the two canvases in tabs");
        return;
    }
    QCoreApplication::processEvents();

    std::int64_t target = 0;
    for (auto _ : run) {
        QEventLoop loop;
        bool switched = false;
        bool presented = false;
        const auto connection = QObject::connect(&window.surface(), &QOpenGLWidget::frameSwapped, &loop, [&] {
            if (state.currentCanvasPath() == urls[static_cast<std::size_t>(target)] &&
                !state.isInstallingLoadedCanvas()) {
                presented = true;
                loop.quit();
            }
        });
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        [](CanvasTabsController& strip, std::int64_t index, bool& done) -> QCoro::Task<void> {
            done = co_await strip.selectTab(index);
        }(tabs, target, switched);
        if (!presented)
            loop.exec();
        // The strip records the selection once the load reported back.
        for (int spin = 0; !switched && spin < 1000; ++spin)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        if (!switched || !presented) {
            run.SkipWithError("the tab switch did not reach a presented frame");
            break;
        }
        run.SetIterationTime(ms / 1000);
        target ^= 1;
    }
    run.counters["nodes"] = kNodesPerCanvas;
}
BENCHMARK(BM_TabSwitchBetweenTwoOpenCanvases)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
