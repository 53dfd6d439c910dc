// Canvas documents through the canvas state manager: building the loaded
// snapshot of a canvas of 5,000 nodes and 200,000 ink points (1,000 strokes
// of 200 samples) from its file, installing it into a canvas state, saving
// it back (auto-save, also the GUI thread's part of it), and 5,000 node
// additions to an empty canvas state. Times are reported in milliseconds per
// operation.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <qcoro/qcorotask.h>

namespace {

using namespace vorn;

constexpr int kNodes = 5'000;
constexpr int kStrokes = 1'000;
constexpr int kSamplesPerStroke = 200;

std::vector<NoteNode> makeNodes() {
    std::vector<NoteNode> nodes;
    nodes.reserve(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        NoteNode n = NoteNode::make(QUuid::createUuid(), QStringLiteral("Node %1").arg(i),
                                    Rect(i % 100 * 240.0, i / 100 * 160.0, 200, 120));
        n.markdownContent = QStringLiteral("# Node %1\n\nSome text with a [[link]].").arg(i);
        nodes.push_back(std::move(n));
    }
    return nodes;
}

std::vector<InkStroke> makeStrokes() {
    std::vector<InkStroke> strokes;
    strokes.reserve(kStrokes);
    for (int s = 0; s < kStrokes; ++s) {
        InkStroke stroke;
        stroke.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        stroke.width = 2;
        stroke.toolType = QStringLiteral("pen");
        stroke.createdAtMs = 1'741'944'413'589LL + s;
        stroke.samples.reserve(kSamplesPerStroke);
        for (int p = 0; p < kSamplesPerStroke; ++p)
            stroke.samples.push_back(
                {Point{s * 10.0 + p * 0.5, p * 0.25}, 0.5f, p * 8, std::nullopt, std::nullopt});
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// One opened Vault holding the large canvas, shared by every benchmark.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<WorkspaceIndex> index;
    std::unique_ptr<VaultManager> vault;
    std::unique_ptr<QSettings> defaults;
    ToastManager toasts;
    std::unique_ptr<CanvasStateManager> manager;
    QUrl canvasURL;
    std::vector<NoteNode> nodes = makeNodes();

    Fixture() {
        index = std::make_unique<WorkspaceIndex>(QUrl::fromLocalFile(dir.filePath("store")));
        vault = std::make_unique<VaultManager>(*index);
        auto opened =
            QCoro::waitFor(vault->initialize(QUrl::fromLocalFile(dir.filePath("Vault")),
                                             VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt));
        if (!opened) {
            std::fprintf(stderr, "cannot open the benchmark Vault: %s\n",
                         opened.error().errorDescription().toStdString().c_str());
            std::abort();
        }
        defaults = std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat);
        manager = std::make_unique<CanvasStateManager>(*vault, CRDTCoordinator::shared(), toasts, 2.0);
        manager->setDefaults(defaults.get());
        canvasURL = *vault->canvasFileURL(QStringLiteral("Large"));
        auto saved = QCoro::waitFor(
            vault->saveCanvas({nodes, {}, {}, {}, CanvasMarks{}, makeStrokes(), std::nullopt, canvasURL}));
        if (!saved)
            std::abort();
    }

    LoadedCanvasSnapshot snapshot() {
        auto built = QCoro::waitFor(manager->makeLoadedCanvasSnapshot(canvasURL));
        if (!built)
            std::abort();
        return std::move(*built);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadCanvasSnapshot(benchmark::State& s) {
    Fixture& f = fixture();
    for (auto _ : s) {
        auto snapshot = f.snapshot();
        benchmark::DoNotOptimize(snapshot.nodes.data());
    }
    s.counters["nodes"] = kNodes;
    s.counters["inkPoints"] = kStrokes * kSamplesPerStroke;
}

void BM_InstallCanvasSnapshot(benchmark::State& s) {
    Fixture& f = fixture();
    const LoadedCanvasSnapshot snapshot = f.snapshot();
    CanvasState state{vorn::testing::canvasStateServices()};
    for (auto _ : s) {
        state.installLoadedCanvasSnapshot(snapshot, true);
        benchmark::DoNotOptimize(state.content().nodes().data());
    }
}

void BM_SaveCanvas(benchmark::State& s) {
    Fixture& f = fixture();
    CanvasState state{vorn::testing::canvasStateServices()};
    state.installLoadedCanvasSnapshot(f.snapshot(), true);
    for (auto _ : s)
        QCoro::waitFor(f.manager->autoSave(&state));
    if (f.manager->saveCount() == 0)
        s.SkipWithError("no save succeeded");
}

// The GUI thread's CPU time, which its event loop spends only on the save
// here: what the save costs the GUI thread while the worker encodes and
// writes (an idle event loop takes next to none).
double guiThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The same auto-save as BM_SaveCanvas; "guiThreadMs" is the GUI thread's
// part of one save (up to the hand-off to the worker, plus the follow-up
// after it), "handOffMs" the wall time until the save's coroutine first
// yields; the iteration time is the whole save.
void BM_AutoSaveGUIThread(benchmark::State& s) {
    Fixture& f = fixture();
    CanvasState state{vorn::testing::canvasStateServices()};
    state.installLoadedCanvasSnapshot(f.snapshot(), true);
    double guiThread = 0;
    double handOff = 0;
    for (auto _ : s) {
        const double cpuStart = guiThreadMilliseconds();
        const auto wallStart = std::chrono::steady_clock::now();
        auto saving = f.manager->autoSave(&state);
        handOff +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        QCoro::waitFor(saving);
        guiThread += guiThreadMilliseconds() - cpuStart;
    }
    const auto iterations = static_cast<double>(s.iterations());
    s.counters["guiThreadMs"] = guiThread / iterations;
    s.counters["handOffMs"] = handOff / iterations;
    if (f.manager->saveCount() == 0)
        s.SkipWithError("no save succeeded");
}

void BM_BulkNodeAdds(benchmark::State& s) {
    Fixture& f = fixture();
    for (auto _ : s) {
        s.PauseTiming();
        auto state = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
        s.ResumeTiming();
        for (const NoteNode& node : f.nodes)
            state->addNode(node);
        benchmark::DoNotOptimize(state->content().nodes().data());
        s.PauseTiming();
        state.reset();
        s.ResumeTiming();
    }
    s.counters["adds"] = kNodes;
}

BENCHMARK(BM_LoadCanvasSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallCanvasSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSaveGUIThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkNodeAdds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    AppSupportRoot::declareTestHarness(); // private settings and storage, never the user's
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
