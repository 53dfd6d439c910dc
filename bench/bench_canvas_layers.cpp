// CPU time of one pan frame of the canvas's node and link layers: lay out
// and paint the visible part of a canvas of 1,000 or 10,000 nodes joined by
// 2 links per node (20,000 at 10,000 nodes) into an offscreen image of a
// 1600 × 1000 view at device pixel ratio 2. Every iteration pans by a few
// points, as a scroll does. Goal: under 16 ms at 10,000 nodes and 20,000
// links. Runs with QT_QPA_PLATFORM=offscreen.

#include "Vorn/Canvas/Layers/LinkLayerView.h"
#include "Vorn/Canvas/Layers/NodesLayerView.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/settings/ThemeManager.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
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
    state.setNodes(std::move(nodes));
    state.setLinks(std::move(links));
}

void BM_PanFrame(benchmark::State& bench) {
    CanvasState state;
    ThemeManager theme;
    fillCanvas(state, static_cast<int>(bench.range(0)));
    NodesLayerView nodesLayer(state, theme);
    LinkLayerView linkLayer(state, theme);
    const QSizeF view(1600, 1000);
    const double dpr = 2;
    QImage frame(QSize(static_cast<int>(view.width() * dpr), static_cast<int>(view.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    // Start in the middle of the canvas.
    state.viewport().setPanOffset(Size(-2000, -1500));
    double step = 0;
    for (auto _ : bench) {
        step += 1;
        state.viewport().setPanOffset(
            Size(-2000 - 7 * std::fmod(step, 200), -1500 - 3 * std::fmod(step, 200)));
        frame.fill(Qt::white);
        QPainter painter(&frame);
        linkLayer.paint(painter, view);
        nodesLayer.paint(painter, view);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    bench.counters["links_drawn"] = linkLayer.lastFrame().drawn;
    bench.counters["nodes_painted"] = nodesLayer.lastFrame().painted;
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_PanFrame)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
