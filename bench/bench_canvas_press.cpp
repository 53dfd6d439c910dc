// A press on the canvas as the canvas state answers it (CanvasState::hitTarget)
// on a board of 10,000 ink strokes, 2,000 nodes and 1,000 links, with 100
// excerpts, 200 text marks, 20 ink marks of five strokes, 120 diagram
// primitives and 60 selected strokes. Between presses the state keeps what a
// press tests (the presented nodes, excerpts and mark targets) with their
// spatial index, the links' grid and the strokes by id; a press then costs
// work near its point. Goal: under 100 µs a press.
//
// Also measured: a press right after a node moved, which builds the kept
// look-ups again (what the first press after an edit costs).
//
// The viewport is zoom 1 at no pan, so view points are world points. Seeded,
// so runs compare. Runs with QT_QPA_PLATFORM=offscreen.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace vorn;

constexpr int kStrokes = 10'000;
constexpr int kNodes = 2'000;
constexpr int kLinks = 1'000;
constexpr double kWorld = 20'000;
constexpr int kPresses = 512;

InkStroke pressBenchStroke(std::mt19937& rng, const QString& id, Point start) {
    std::uniform_real_distribution<double> unit(0, 1);
    InkStroke stroke;
    stroke.id = id;
    stroke.width = 1.5 + 3 * unit(rng);
    stroke.color = {0.1, 0.1, 0.2, 1};
    stroke.toolType = QStringLiteral("pen");
    Point p = start;
    double heading = unit(rng) * 6.283;
    const int samples = 8 + static_cast<int>(unit(rng) * 9);
    const double step = (10 + 30 * unit(rng)) / samples;
    for (int s = 0; s < samples; ++s) {
        stroke.samples.push_back(
            {p, static_cast<float>(0.3 + 0.6 * unit(rng)), s * 8, std::nullopt, std::nullopt});
        heading += (unit(rng) - 0.5) * 0.9;
        p = p + Point{std::cos(heading), std::sin(heading)} * step;
    }
    return stroke;
}

struct PressBoard {
    std::unique_ptr<CanvasState> state = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    std::vector<Point> presses;
    std::vector<Point> nodePresses;
};

PressBoard& pressBoard() {
    static PressBoard board = [] {
        PressBoard b;
        CanvasState& state = *b.state;
        std::mt19937 rng(20261217);
        std::uniform_real_distribution<double> coordinate(0, kWorld);
        std::uniform_real_distribution<double> unit(0, 1);

        std::vector<NoteNode> nodes;
        for (int i = 0; i < kNodes; ++i) {
            const double x = (i % 50) * (kWorld / 50) + 20 * unit(rng);
            const double y = (i / 50) * (kWorld / 40) + 20 * unit(rng);
            nodes.push_back(NoteNode::make(QUuid::createUuid(), QStringLiteral("Node %1").arg(i),
                                           Rect(x, y, 200, 120), Point{x + 100, y + 60}));
        }
        std::vector<Link> links;
        for (int i = 0; i < kLinks; ++i) {
            Link link = Link::nodeToNode(QUuid::createUuid(), nodes[std::size_t(i * 2)].id,
                                         nodes[std::size_t(i * 2 + 1)].id);
            if (i % 4 == 0)
                link.label = QStringLiteral("relates to %1").arg(i);
            links.push_back(std::move(link));
        }
        std::vector<InkStroke> strokes;
        for (int i = 0; i < kStrokes; ++i)
            strokes.push_back(pressBenchStroke(rng, QStringLiteral("stroke-%1").arg(i),
                                               {coordinate(rng), coordinate(rng)}));
        std::vector<Excerpt> excerpts;
        for (int i = 0; i < 100; ++i)
            excerpts.push_back(Excerpt::make(
                QUuid::createUuid(), {}, Rect(coordinate(rng), coordinate(rng), 180, 60),
                QStringLiteral("excerpt"), std::nullopt, std::nullopt, Date::fromUnixMilliseconds(0)));
        std::vector<Mark> marks;
        for (int i = 0; i < 200; ++i)
            marks.push_back(
                Mark::typedText(QStringLiteral("mark %1").arg(i), {coordinate(rng), coordinate(rng)}));
        std::map<QString, QUuid> membership;
        for (int i = 0; i < 20; ++i) {
            Mark ink = Mark::strokes(QUuid::createUuid());
            for (int k = 0; k < 5; ++k)
                membership[strokes[std::size_t(1000 + i * 5 + k)].id] = ink.id;
            marks.push_back(ink);
        }
        std::vector<DiagramPrimitive> primitives;
        for (int i = 0; i < 100; ++i) {
            const Point s{coordinate(rng), coordinate(rng)};
            primitives.push_back(DiagramPrimitive::line(QUuid::createUuid(), s.x, s.y, s.x + 300, s.y + 40,
                                                        std::nullopt, std::nullopt, LineStyle::solid, 2,
                                                        ArrowheadStyle::arrow, false, true, std::nullopt));
        }
        for (int i = 0; i < 20; ++i)
            primitives.push_back(DiagramPrimitive::group(QStringLiteral("Group"), coordinate(rng),
                                                         coordinate(rng), 900, 600, std::nullopt,
                                                         LineStyle::dashed, 1, 0.1));
        QSet<QString> selected;
        for (int i = 0; i < 60; ++i)
            selected.insert(strokes[std::size_t(i * 17)].id);

        state.content().setNodes(nodes);
        state.rebuildNodeMapFromNodes();
        state.content().setLinks(std::move(links));
        state.content().setAnnotationAnchors(std::move(excerpts));
        state.content().setMarks(std::move(marks));
        state.content().setMarkMembership(std::move(membership));
        state.content().setDiagramPrimitives(std::move(primitives));
        InkStore& store = state.metalRuntime().inkStore();
        store.install(strokes);
        store.setSelection(selected);
        state.metalRuntime().setViewport(1, Point{0, 0});
        state.operations().discardPendingCRDTOperations();
        for (int i = 0; i < kPresses; ++i) {
            b.presses.push_back({coordinate(rng), coordinate(rng)});
            b.nodePresses.push_back(nodes[rng() % nodes.size()].bounds.center());
        }
        return b;
    }();
    return board;
}

void BM_CanvasPress(benchmark::State& bench) {
    PressBoard& b = pressBoard();
    CanvasState& state = *b.state;
    (void)state.hitTarget(b.presses.front(), {}); // builds the kept look-ups
    std::size_t i = 0;
    std::int64_t background = 0;
    for (auto _ : bench) {
        const auto target = state.hitTarget(b.presses[i++ % b.presses.size()], {});
        background += target == CanvasInputHitTarget::background();
        benchmark::DoNotOptimize(target);
    }
    bench.counters["background%"] =
        benchmark::Counter(100.0 * static_cast<double>(background) / static_cast<double>(bench.iterations()));
}
BENCHMARK(BM_CanvasPress)->Unit(benchmark::kMicrosecond);

void BM_CanvasPressOnNode(benchmark::State& bench) {
    PressBoard& b = pressBoard();
    CanvasState& state = *b.state;
    (void)state.hitTarget(b.nodePresses.front(), {});
    std::size_t i = 0;
    for (auto _ : bench)
        benchmark::DoNotOptimize(state.hitTarget(b.nodePresses[i++ % b.nodePresses.size()], {}));
}
BENCHMARK(BM_CanvasPressOnNode)->Unit(benchmark::kMicrosecond);

// Zoomed far out the reaches grow, so more elements pass the box tests.
void BM_CanvasPressZoomedOut(benchmark::State& bench) {
    PressBoard& b = pressBoard();
    CanvasState& state = *b.state;
    state.metalRuntime().setViewport(0.4, Point{0, 0});
    (void)state.hitTarget(b.presses.front(), {});
    std::size_t i = 0;
    for (auto _ : bench)
        benchmark::DoNotOptimize(state.hitTarget(b.presses[i++ % b.presses.size()] * 0.4, {}));
    state.metalRuntime().setViewport(1, Point{0, 0});
}
BENCHMARK(BM_CanvasPressZoomedOut)->Unit(benchmark::kMicrosecond);

// A node nudged, then a press: every kept look-up is built again.
void BM_CanvasPressAfterNodeMove(benchmark::State& bench) {
    PressBoard& b = pressBoard();
    CanvasState& state = *b.state;
    std::size_t i = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        NoteNode moved = state.content().nodes()[i % state.content().nodes().size()];
        const double dy = (i % 2) ? -1 : 1;
        moved.position = moved.position + Point{0, dy};
        moved.bounds = moved.bounds.offsetBy(0, dy);
        state.updateNode(moved, false);
        state.operations().discardPendingCRDTOperations();
        bench.ResumeTiming();
        benchmark::DoNotOptimize(state.hitTarget(b.presses[i++ % b.presses.size()], {}));
    }
}
BENCHMARK(BM_CanvasPressAfterNodeMove)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
