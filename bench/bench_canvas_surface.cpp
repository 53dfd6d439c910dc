// Frames of the canvas surface (MetalCanvasLayerStack) on a large board:
//  - a pan frame and a frame during a zoom gesture with 100,000 strokes
//    (neither tessellates nor uploads anything: counters say so);
//  - the frame after the viewport settles at a new zoom (every stroke
//    tessellated once and uploaded);
//  - pen sample to presented frame with 10,000 strokes: p50/p95/p99 of the
//    time from handing a sample to the runtime until the frame that shows it
//    has finished on the GPU, and how many samples no frame showed.
// A frame is the paint pass into the surface's framebuffer, then glFinish,
// so the wall time includes the rasteriser (not the window composition). On this
// machine that is Mesa's llvmpipe (software GL) under Xvfb: run with
// `xvfb-run -a`. CPU time is the main thread's (Google Benchmark's cpu);
// llvmpipe rasterises on threads of its own that it does not count.
//
// The frames above hold the dot grid and the ink. The frames "with nodes
// and links" add the canvas's standard painter layers (installed as the
// window installs them) over a canvas state of 10,000 nodes and 20,000
// links on top of the 100,000 strokes.
//
// Strokes are handwriting-sized (8 to 16 samples over 10 to 40 world
// points), laid out on a 40,000 × 40,000 board; seeded, so runs compare.

#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Window/CanvasLayerInstallation.h"
#include "Vorn/Window/CanvasLayers.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace vorn;

constexpr double kBoard = 40'000;
constexpr QSize kViewSize(1280, 800);

InkStrokeList makeStrokes(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> place(0, kBoard);
    std::uniform_real_distribution<double> unit(0, 1);
    InkStrokeList strokes;
    strokes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        InkStroke stroke;
        stroke.id = QStringLiteral("stroke-%1").arg(i);
        stroke.width = 2 + 3 * unit(rng);
        stroke.color = {unit(rng) * 0.3, unit(rng) * 0.3, unit(rng) * 0.5, 1};
        stroke.toolType = QStringLiteral("pen");
        Point p{place(rng), place(rng)};
        double heading = unit(rng) * 6.283;
        const int samples = 8 + static_cast<int>(unit(rng) * 9);
        const double step = (10 + 30 * unit(rng)) / samples;
        for (int s = 0; s < samples; ++s) {
            stroke.samples.push_back(
                {p, static_cast<float>(0.3 + 0.6 * unit(rng)), s * 8, std::nullopt, std::nullopt});
            heading += (unit(rng) - 0.5) * 0.9;
            p = p + Point{std::cos(heading), std::sin(heading)} * step;
        }
        strokes.emplace_back(std::move(stroke));
    }
    return strokes;
}

// The paint pass, called directly: the offscreen platform composes no window.
struct BenchStack : MetalCanvasLayerStack {
    using MetalCanvasLayerStack::paintGL;
};

// One shown surface with the board's strokes, viewport at the board's middle.
struct Surface {
    std::unique_ptr<BenchStack> stack = std::make_unique<BenchStack>();
    Point pan{-kBoard / 2, -kBoard / 2};

    explicit Surface(int strokes) {
        stack->resize(kViewSize);
        stack->show();
        (void)stack->grabFramebuffer(); // creates the context and the programs
        stack->inkLayer().setStrokes(makeStrokes(strokes, 22));
        stack->setViewport(1, pan);
        for (int i = 0; i < 4; ++i) // fill every ring slot
            frame();
    }
    bool ready() const { return stack->hasPipelines(); }

    void frame() {
        if (stack->context() == nullptr)
            return;
        stack->makeCurrent();
        stack->paintGL();
        stack->context()->functions()->glFinish();
        stack->doneCurrent();
    }
};

void reportUploads(benchmark::State& state, const MetalStrokeView& ink, int uploadsBefore,
                   int tessellationsBefore) {
    state.counters["uploads"] = ink.committedVertexBuffers->uploadCount() - uploadsBefore;
    state.counters["tessellations"] = ink.committedStrokeTessellationCount - tessellationsBefore;
    state.counters["vertices"] = static_cast<double>(ink.committedVertices.size());
}

void BM_PanFrame(benchmark::State& state) {
    Surface surface(static_cast<int>(state.range(0)));
    if (!surface.ready()) {
        state.SkipWithError("no OpenGL (run under xvfb-run -a)");
        return;
    }
    const MetalStrokeView& ink = surface.stack->inkLayer();
    const int uploads = ink.committedVertexBuffers->uploadCount();
    const int tessellations = ink.committedStrokeTessellationCount;
    int n = 0;
    for (auto _ : state) {
        const double t = ++n * 0.05;
        surface.stack->setViewport(1, surface.pan + Point{std::sin(t) * 300, std::cos(t) * 200});
        surface.frame();
    }
    reportUploads(state, ink, uploads, tessellations);
}
BENCHMARK(BM_PanFrame)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomGestureFrame(benchmark::State& state) {
    Surface surface(static_cast<int>(state.range(0)));
    if (!surface.ready()) {
        state.SkipWithError("no OpenGL (run under xvfb-run -a)");
        return;
    }
    const MetalStrokeView& ink = surface.stack->inkLayer();
    const int uploads = ink.committedVertexBuffers->uploadCount();
    const int tessellations = ink.committedStrokeTessellationCount;
    const Point anchor{640, 400};
    int n = 0;
    for (auto _ : state) {
        const double zoom = 1 + 0.5 * std::sin(++n * 0.05);
        surface.stack->setViewport(zoom, anchor - (anchor - surface.pan) * zoom);
        surface.frame();
    }
    reportUploads(state, ink, uploads, tessellations);
}
BENCHMARK(BM_ZoomGestureFrame)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One zoom step: the viewport settles at a new zoom, every stroke is
// tessellated for it and uploaded, then the frame.
void BM_ZoomSettleFrame(benchmark::State& state) {
    Surface surface(static_cast<int>(state.range(0)));
    if (!surface.ready()) {
        state.SkipWithError("no OpenGL (run under xvfb-run -a)");
        return;
    }
    MetalStrokeView& ink = surface.stack->inkLayer();
    int n = 0;
    for (auto _ : state) {
        const double zoom = (++n % 2) ? 1.25 : 1.0;
        surface.stack->setViewport(zoom, surface.pan);
        ink.setGeometryZoomScale(zoom);
        surface.frame();
    }
    state.counters["strokes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ZoomSettleFrame)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// 10,000 nodes on a grid 300 × 160 world points apart around the board's
// middle, each linked to its right and lower neighbour (20,000 links, every
// tenth labelled).
void fillNodesAndLinks(CanvasState& state, int nodeCount) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(nodeCount)));
    const Point origin{kBoard / 2 - columns * 150.0, kBoard / 2 - (nodeCount / columns) * 80.0};
    std::vector<NoteNode> nodes;
    nodes.reserve(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        const Point position = origin + Point{(i % columns) * 300.0, (i / columns) * 160.0};
        NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Note %1").arg(i),
                                       Rect(position.x - 80, position.y - 40, 160, 80), position);
        node.createdAt = Date{Date::now().secondsSinceReferenceDate - 3600};
        nodes.push_back(node);
    }
    std::vector<Link> links;
    links.reserve(2 * static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        const int right = (i % columns + 1 < columns) ? i + 1 : i + 1 - columns;
        const int below = (i + columns) % nodeCount;
        for (const int target : {right, below}) {
            if (target < 0 || target >= nodeCount || target == i)
                continue;
            Link link = Link::nodeToNode(QUuid::createUuid(), nodes[std::size_t(i)].id,
                                         nodes[std::size_t(target)].id);
            if (links.size() % 10 == 0)
                link.label = QStringLiteral("relates to");
            links.push_back(link);
        }
    }
    state.content().setNodes(std::move(nodes));
    state.rebuildNodeMapFromNodes();
    state.content().setLinks(std::move(links));
    state.operations().discardPendingCRDTOperations();
}

// The surface with the window's painter layers over a full canvas state.
struct FullSurface {
    QTemporaryDir settingsDir;
    QSettings settings{settingsDir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat};
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    ToastManager toasts;
    DrawingToolState tools{QColor(Qt::black), true, ColorScheme::light, std::nullopt, false, settings};
    Surface surface;
    std::vector<CanvasLayer> layers;

    FullSurface(int strokes, int nodes) : surface(strokes) {
        fillNodesAndLinks(state, nodes);
        registerStandardCanvasLayers();
        const CanvasLayerEnvironment environment{
            state, theme, tools, *surface.stack, vorn::testing::testVaultManager(), toasts};
        layers = installCanvasLayers(*surface.stack, environment, registeredCanvasLayers());
        setViewport(1, surface.pan);
        for (int i = 0; i < 4; ++i)
            surface.frame();
    }
    void setViewport(double zoom, Point pan) {
        surface.stack->setViewport(zoom, pan);
        state.viewport().setCanvasViewportSize(Size{double(kViewSize.width()), double(kViewSize.height())});
        state.viewport().setZoomScale(zoom);
        state.viewport().setPanOffset(Size{pan.x, pan.y});
    }
};

void BM_PanFrameWithNodesAndLinks(benchmark::State& state) {
    FullSurface full(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!full.surface.ready()) {
        state.SkipWithError("no OpenGL (run under xvfb-run -a)");
        return;
    }
    const MetalStrokeView& ink = full.surface.stack->inkLayer();
    const int uploads = ink.committedVertexBuffers->uploadCount();
    const int tessellations = ink.committedStrokeTessellationCount;
    int n = 0;
    for (auto _ : state) {
        const double t = ++n * 0.05;
        full.setViewport(1, full.surface.pan + Point{std::sin(t) * 300, std::cos(t) * 200});
        full.surface.frame();
    }
    reportUploads(state, ink, uploads, tessellations);
    state.counters["painter_layers"] = static_cast<double>(full.layers.size());
}
BENCHMARK(BM_PanFrameWithNodesAndLinks)
    ->Args({100'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ZoomGestureFrameWithNodesAndLinks(benchmark::State& state) {
    FullSurface full(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!full.surface.ready()) {
        state.SkipWithError("no OpenGL (run under xvfb-run -a)");
        return;
    }
    const MetalStrokeView& ink = full.surface.stack->inkLayer();
    const int uploads = ink.committedVertexBuffers->uploadCount();
    const int tessellations = ink.committedStrokeTessellationCount;
    const Point anchor{640, 400};
    int n = 0;
    for (auto _ : state) {
        const double zoom = 1 + 0.5 * std::sin(++n * 0.05);
        full.setViewport(zoom, anchor - (anchor - full.surface.pan) * zoom);
        full.surface.frame();
    }
    reportUploads(state, ink, uploads, tessellations);
}
BENCHMARK(BM_ZoomGestureFrameWithNodesAndLinks)
    ->Args({100'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Pen sample → runtime → live ink → presented frame, one stroke of 60
// samples after another.
void BM_PenSampleToFrame(benchmark::State& state) {
    Surface surface(static_cast<int>(state.range(0)));
    if (!surface.ready()) {
        state.SkipWithError("no OpenGL (run under xvfb-run -a)");
        return;
    }
    CanvasMetalRuntime runtime;
    runtime.setViewport(1, surface.pan);
    runtime.install(surface.stack->runtimeLayers(), nullptr, nullptr);
    // install handed the runtime's (empty) ink to the layer; give the board back.
    surface.stack->inkLayer().setStrokes(makeStrokes(static_cast<int>(state.range(0)), 22));
    for (int i = 0; i < 4; ++i)
        surface.frame();
    const MetalStrokeView& ink = surface.stack->inkLayer();
    const auto event = [](decltype(CanvasInputPresentationEvent::value) value) {
        CanvasInputPresentationEvent e;
        e.value = std::move(value);
        return CanvasInputRuntimeOutput::presentation(e);
    };
    std::vector<double> latencies;
    int dropped = 0;
    int n = 0;
    const Point origin = Point{kBoard / 2, kBoard / 2} + Point{300, 200};
    for (auto _ : state) {
        const int index = n++;
        const Point at =
            origin + Point{(index % 60) * 4.0, std::sin(index * 0.3) * 20 + (index / 60 % 10) * 30};
        const StrokeGeometry::Sample sample{at, 0.6f, index * 8, std::nullopt, std::nullopt};
        const auto start = std::chrono::steady_clock::now();
        if (index % 60 == 0)
            runtime.handle(event(CanvasInputPresentationEvent::PencilBegan{sample, DrawingTool::pen}));
        else
            runtime.handle(event(CanvasInputPresentationEvent::PencilMoved{sample}));
        const std::uint64_t version = ink.liveGeometryVersion;
        surface.frame();
        const auto end = std::chrono::steady_clock::now();
        latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // A sample is shown when its frame rebuilt the live strip (from the
        // second sample of a stroke on).
        if (index % 60 != 0 && (ink.liveGeometryNeedsRebuild || ink.liveGeometryVersion == version))
            ++dropped;
        if (index % 60 == 59) {
            state.PauseTiming();
            runtime.handle(event(CanvasInputPresentationEvent::PencilCancelled{}));
            state.ResumeTiming();
        }
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty()
                   ? 0.0
                   : latencies[std::min(latencies.size() - 1,
                                        static_cast<std::size_t>(p * static_cast<double>(latencies.size())))];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["dropped"] = dropped;
}
BENCHMARK(BM_PenSampleToFrame)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
