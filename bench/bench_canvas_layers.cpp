// CPU time of one frame of the canvas's node and link layers: lay out and
// paint the visible part of a canvas of 1,000 or 10,000 nodes joined by 2
// links per node (20,000 at 10,000 nodes) into an offscreen image of a
// 1600 × 1000 view at device pixel ratio 2, as the GL surface's painter pass
// does. Three gestures, one step per iteration:
//   pan:   the pan moves by a few points, as a scroll does;
//   pinch: the zoom moves between 0.8 and 1.25 about the view's centre while
//          the layout zoom stays frozen, as a zoom gesture does;
//   drag:  16 selected nodes move with the node-drag presentation (their
//          links follow), as a node drag does.
// Goal: a pan frame under 16 ms at 10,000 nodes and 20,000 links.
// Runs with QT_QPA_PLATFORM=offscreen.

#include "Vorn/Canvas/Layers/LinkLayerView.h"
#include "Vorn/Canvas/Layers/NodesLayerView.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using namespace vorn;

// Nodes on a grid (300 × 160 world points apart), each linked to its right
// and lower neighbour; every tenth link carries a label.
void fillCanvas(CanvasState& state, int nodeCount) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(nodeCount)));
    std::vector<NoteNode> nodes;
    nodes.reserve(nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
        const Point position{(i % columns) * 300.0, (i / columns) * 160.0};
        NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Note %1").arg(i),
                                       Rect(0, 0, 160, 80), position);
        node.createdAt = Date{Date::now().secondsSinceReferenceDate - 3600};
        nodes.push_back(node);
    }
    std::vector<Link> links;
    links.reserve(2 * nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
        const int right = (i % columns + 1 < columns) ? i + 1 : i + 1 - columns;
        const int below = (i + columns) % nodeCount;
        for (const int target : {right, below}) {
            if (target < 0 || target >= nodeCount || target == i)
                continue;
            Link link = Link::nodeToNode(QUuid::createUuid(), nodes[i].id, nodes[target].id);
            if (links.size() % 10 == 0)
                link.label = QStringLiteral("relates to");
            links.push_back(link);
        }
    }
    state.content().setNodes(std::move(nodes));
    state.content().setLinks(std::move(links));
}

enum class Gesture { pan, pinch, drag };

void runFrames(benchmark::State& bench, Gesture gesture) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    const int nodeCount = static_cast<int>(bench.range(0));
    fillCanvas(state, nodeCount);
    NodesLayerView nodesLayer(state, theme);
    LinkLayerView linkLayer(state, theme);
    const QSizeF view(1600, 1000);
    const double dpr = 2;
    QImage frame(QSize(static_cast<int>(view.width() * dpr), static_cast<int>(view.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    ViewportState& viewport = state.viewport();
    viewport.setCanvasViewportSize(Size(view.width(), view.height()));
    // Start in the middle of the canvas.
    const Size start(-2000, -1500);
    viewport.setPanOffset(start);
    const auto draw = [&] {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        linkLayer.paint(painter, view);
        nodesLayer.paint(painter, view);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    };
    if (gesture == Gesture::pinch)
        viewport.beginZoomGesture();
    if (gesture == Gesture::drag) {
        // The nodes nearest the view's centre, as a marquee selection would take.
        QSet<QUuid> dragged;
        const Point centre{(view.width() / 2 - start.width), (view.height() / 2 - start.height)};
        std::vector<std::pair<double, QUuid>> byDistance;
        for (const NoteNode& node : state.content().nodes())
            byDistance.emplace_back(std::hypot(node.position.x - centre.x, node.position.y - centre.y),
                                    node.id);
        std::partial_sort(byDistance.begin(), byDistance.begin() + 16, byDistance.end());
        for (int i = 0; i < 16; ++i)
            dragged.insert(byDistance[static_cast<std::size_t>(i)].second);
        state.selection().setSelectedNodeIDs(dragged);
        state.nodeDrag().begin(dragged, {}, {});
    }
    draw(); // the first frame builds the caches every later frame reuses
    double step = 0;
    for (auto _ : bench) {
        step += 1;
        switch (gesture) {
        case Gesture::pan:
            viewport.setPanOffset(
                Size(start.width - 7 * std::fmod(step, 200), start.height - 3 * std::fmod(step, 200)));
            break;
        case Gesture::pinch: {
            // Zoom about the view's centre: the world point there stays put.
            const double zoom = 1 + 0.25 * std::sin(step / 20);
            const Point focus{view.width() / 2, view.height() / 2};
            const double was = viewport.getZoomScale();
            const Size pan = viewport.getPanOffset();
            const Point world{(focus.x - pan.width) / was, (focus.y - pan.height) / was};
            viewport.setZoomScale(zoom);
            viewport.setPanOffset(Size(focus.x - world.x * zoom, focus.y - world.y * zoom));
            break;
        }
        case Gesture::drag:
            state.nodeDrag().applyWorldDelta(Point{std::fmod(step, 2) == 0 ? 3.0 : -2.0, 1.5});
            break;
        }
        draw();
    }
    bench.counters["links_drawn"] = linkLayer.lastFrame().drawn;
    bench.counters["nodes_painted"] = nodesLayer.lastFrame().painted;
    bench.counters["nodes_laid_out"] = nodesLayer.lastFrame().laidOut;
    bench.SetItemsProcessed(bench.iterations());
}

void BM_PanFrame(benchmark::State& bench) {
    runFrames(bench, Gesture::pan);
}
void BM_PinchFrame(benchmark::State& bench) {
    runFrames(bench, Gesture::pinch);
}
void BM_NodeDragFrame(benchmark::State& bench) {
    runFrames(bench, Gesture::drag);
}
BENCHMARK(BM_PanFrame)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinchFrame)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeDragFrame)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
