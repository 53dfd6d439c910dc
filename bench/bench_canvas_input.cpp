// Per-event cost of canvas input work on a large board of 10,000 ink strokes
// and 2,000 nodes (with links, marks, excerpts and diagram primitives): hit
// testing one press (with and without the links' spatial index and the
// strokes looked up by id), one step of the vector eraser, and circle
// and line recognition of strokes shaped like recorded ones. Every iteration is one event; times are reported
// in microseconds.
//
// Strokes are generated the way a pen records them: a wandering heading with
// jitter on every sample, uneven sample spacing (fast and slow pen speed),
// pressure that drifts and shakes, and uneven timestamps. The generator is
// seeded, so runs compare.

#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Input/GestureClassifier.h"
#include "VornCore/Canvas/Input/InkStrokeLookup.h"
#include "VornCore/Canvas/Input/LinkSpatialIndex.h"
#include "VornCore/Canvas/Input/OneShotTimer.h"
#include "VornCore/Canvas/Input/StraightLineGestureHandler.h"
#include "VornCore/Canvas/Input/VectorEraser.h"
#include "support/qt_benchmark_main.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace vorn;

constexpr int kStrokes = 10'000;
constexpr int kNodes = 2'000;
constexpr int kLinks = 1'000;
constexpr double kWorld = 20'000; // the board is kWorld × kWorld world points
constexpr int kPresses = 512;

// A pen's samples along a path: `at` gives the ideal point for a progress in
// [0, 1]; the recorder adds speed changes, jitter, pressure and timestamps.
class PenRecorder {
public:
    explicit PenRecorder(std::uint32_t seed) : rng_(seed) {}

    template <class Path>
    std::vector<StrokeGeometry::Sample> record(Path&& at, double length, double jitter) {
        std::vector<StrokeGeometry::Sample> samples;
        std::uniform_real_distribution<double> unit(0, 1);
        std::normal_distribution<double> shake(0, jitter);
        double progress = 0;
        float pressure = static_cast<float>(0.3 + 0.4 * unit(rng_));
        std::int64_t t = 1'700'000'000'000LL + static_cast<std::int64_t>(unit(rng_) * 1e6);
        while (progress <= 1) {
            const Point ideal = at(progress);
            samples.push_back({{ideal.x + shake(rng_), ideal.y + shake(rng_)},
                               std::clamp(pressure + static_cast<float>(shake(rng_) * 0.02), 0.05f, 1.0f),
                               t,
                               std::nullopt,
                               std::nullopt});
            // Sample spacing follows pen speed: slow at turns, fast in between.
            const double speed = 0.4 + 5.6 * unit(rng_) * unit(rng_);
            progress += speed / std::max(length, 1.0);
            pressure = std::clamp(pressure + static_cast<float>((unit(rng_) - 0.5) * 0.08), 0.1f, 1.0f);
            t += 4 + static_cast<std::int64_t>(unit(rng_) * 9);
        }
        return samples;
    }

    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

InkStroke stroke(const QString& id, std::vector<StrokeGeometry::Sample> samples, double width) {
    InkStroke s;
    s.id = id;
    s.samples = std::move(samples);
    s.width = width;
    s.toolType = QStringLiteral("pen");
    s.color = {0.1, 0.1, 0.1, 1};
    return s;
}

// A handwriting-like squiggle: a short run with a wandering heading.
std::vector<StrokeGeometry::Sample> squiggle(PenRecorder& pen, Point start) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double length = 20 + 140 * unit(pen.rng());
    const double heading = unit(pen.rng()) * 2 * std::numbers::pi;
    const double bend = (unit(pen.rng()) - 0.5) * 8;
    const double wobble = 2 + 10 * unit(pen.rng());
    return pen.record(
        [&](double p) {
            const double a = heading + bend * p;
            const double along = length * p;
            return Point{start.x + along * std::cos(a) + wobble * std::sin(p * 9),
                         start.y + along * std::sin(a) + wobble * std::cos(p * 7)};
        },
        length, 0.35);
}

// A loop drawn by hand: an ellipse with a start that overshoots or falls short.
std::vector<StrokeGeometry::Sample> handDrawnLoop(PenRecorder& pen, Point center) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double rx = 40 + 120 * unit(pen.rng());
    const double ry = rx * (0.6 + 0.5 * unit(pen.rng()));
    const double start = unit(pen.rng()) * 2 * std::numbers::pi;
    const double sweep = 2 * std::numbers::pi * (0.9 + 0.2 * unit(pen.rng()));
    const double tilt = unit(pen.rng());
    return pen.record(
        [&](double p) {
            const double a = start + sweep * p;
            const Point q{rx * std::cos(a), ry * std::sin(a) * (1 + 0.05 * std::sin(3 * a))};
            return Point{center.x + q.x * std::cos(tilt) - q.y * std::sin(tilt),
                         center.y + q.x * std::sin(tilt) + q.y * std::cos(tilt)};
        },
        sweep * (rx + ry) / 2, 1.2);
}

// A straight-ish line: slight bow and a hook at the end, as pens leave them.
std::vector<StrokeGeometry::Sample> handDrawnLine(PenRecorder& pen, Point start) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double length = 120 + 500 * unit(pen.rng());
    const double a = (unit(pen.rng()) - 0.5) * 0.3 + (unit(pen.rng()) < 0.5 ? 0 : std::numbers::pi / 2);
    const double bow = (unit(pen.rng()) - 0.5) * 0.04 * length;
    return pen.record(
        [&](double p) {
            const double side = bow * std::sin(p * std::numbers::pi) + (p > 0.97 ? (p - 0.97) * 120 : 0);
            return Point{start.x + length * p * std::cos(a) - side * std::sin(a),
                         start.y + length * p * std::sin(a) + side * std::cos(a)};
        },
        length, 0.15);
}

struct Board {
    std::vector<NoteNode> nodes;
    std::vector<InkStroke> strokes;
    QSet<QString> selectedInk;
    std::vector<Excerpt> excerpts;
    std::vector<MarkHitTarget> marks;
    std::vector<DiagramPrimitive> primitives;
    std::vector<Link> links;
    std::vector<Point> pressesView; // random presses, view points at zoom 1
    std::vector<Point> nodePressesView;
};

const Board& board() {
    static const Board b = [] {
        Board board;
        PenRecorder pen(20261215);
        std::uniform_real_distribution<double> coordinate(0, kWorld);
        std::uniform_real_distribution<double> unit(0, 1);

        // Nodes on a loose grid of 50 × 40.
        for (int i = 0; i < kNodes; ++i) {
            const double x = (i % 50) * (kWorld / 50) + 20 * unit(pen.rng());
            const double y = (i / 50) * (kWorld / 40) + 20 * unit(pen.rng());
            board.nodes.push_back(
                NoteNode::make(QUuid::createUuid(), QStringLiteral("Node %1").arg(i), Rect(x, y, 200, 120)));
        }
        // Strokes in lines of writing around the board.
        for (int i = 0; i < kStrokes; ++i) {
            const Point lineStart{coordinate(pen.rng()), coordinate(pen.rng())};
            board.strokes.push_back(stroke(QStringLiteral("stroke-%1").arg(i),
                                           squiggle(pen, lineStart + Point{(i % 12) * 30.0, 0}),
                                           1.5 + 3 * unit(pen.rng())));
        }
        for (int i = 0; i < 60; ++i)
            board.selectedInk.insert(board.strokes[static_cast<std::size_t>(i * 17)].id);
        // Neighbouring nodes linked, a quarter of the links labelled.
        for (int i = 0; i < kLinks; ++i) {
            const auto& a = board.nodes[static_cast<std::size_t>(i * 2)];
            const auto& c = board.nodes[static_cast<std::size_t>(i * 2 + 1)];
            Link link = Link::nodeToNode(QUuid::createUuid(), a.id, c.id);
            if (i % 4 == 0)
                link.label = QStringLiteral("relates to %1").arg(i);
            board.links.push_back(std::move(link));
        }
        for (int i = 0; i < 100; ++i)
            board.excerpts.push_back(Excerpt::make(
                QUuid::createUuid(), {}, Rect(coordinate(pen.rng()), coordinate(pen.rng()), 180, 60),
                QStringLiteral("excerpt"), std::nullopt, std::nullopt, Date::fromUnixMilliseconds(0)));
        for (int i = 0; i < 200; ++i)
            board.marks.push_back(MarkHitTarget{QUuid::createUuid(),
                                                MarkKind::text,
                                                Rect(coordinate(pen.rng()), coordinate(pen.rng()), 160, 30),
                                                {}});
        // Ink marks of five strokes each.
        for (int i = 0; i < 20; ++i) {
            QSet<QString> ids;
            for (int k = 0; k < 5; ++k)
                ids.insert(board.strokes[static_cast<std::size_t>(1000 + i * 5 + k)].id);
            board.marks.push_back(MarkHitTarget{QUuid::createUuid(), MarkKind::strokes, Rect(), ids});
        }
        for (int i = 0; i < 100; ++i) {
            const Point s{coordinate(pen.rng()), coordinate(pen.rng())};
            board.primitives.push_back(DiagramPrimitive::line(
                QUuid::createUuid(), s.x, s.y, s.x + 300, s.y + 40, std::nullopt, std::nullopt,
                LineStyle::solid, 2, ArrowheadStyle::arrow, false, true, std::nullopt));
        }
        for (int i = 0; i < 20; ++i)
            board.primitives.push_back(DiagramPrimitive::group(QStringLiteral("Group"), coordinate(pen.rng()),
                                                               coordinate(pen.rng()), 900, 600, std::nullopt,
                                                               LineStyle::dashed, 1, 0.1));
        for (int i = 0; i < kPresses; ++i) {
            board.pressesView.push_back({coordinate(pen.rng()), coordinate(pen.rng())});
            board.nodePressesView.push_back(board.nodes[pen.rng()() % board.nodes.size()].bounds.center());
        }
        return board;
    }();
    return b;
}

CanvasInputHitTarget press(const Board& b, Point at, double zoom) {
    return CanvasHitTester::target(at, zoom, {}, b.nodes, b.selectedInk, b.strokes, b.excerpts, b.marks,
                                   b.primitives, std::nullopt, b.links, std::nullopt, {});
}

// A press anywhere on the board: most fall through every kind to the ink.
void BM_HitTestRandomPress(benchmark::State& state) {
    const Board& b = board();
    std::size_t i = 0;
    std::int64_t background = 0;
    for (auto _ : state) {
        const auto target = press(b, b.pressesView[i++ % b.pressesView.size()], 1);
        background += target == CanvasInputHitTarget::background();
        benchmark::DoNotOptimize(target);
    }
    state.counters["background%"] =
        benchmark::Counter(100.0 * static_cast<double>(background) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HitTestRandomPress)->Unit(benchmark::kMicrosecond);

// A press on a node: answered after the excerpts and the node scan.
void BM_HitTestNodePress(benchmark::State& state) {
    const Board& b = board();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(press(b, b.nodePressesView[i++ % b.nodePressesView.size()], 1));
}
BENCHMARK(BM_HitTestNodePress)->Unit(benchmark::kMicrosecond);

// Zoomed far out the reaches grow, so more elements pass the coarse tests.
void BM_HitTestRandomPressZoomedOut(benchmark::State& state) {
    const Board& b = board();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point at = b.pressesView[i++ % b.pressesView.size()] * 0.4;
        benchmark::DoNotOptimize(press(b, at, 0.4));
    }
}
BENCHMARK(BM_HitTestRandomPressZoomedOut)->Unit(benchmark::kMicrosecond);

// The links filed in a grid once, as the canvas keeps them between presses.
const LinkSpatialIndex& linkIndex() {
    static const LinkSpatialIndex index = [] {
        const Board& b = board();
        return LinkSpatialIndex(b.links, LinkEndpointIndex(b.nodes, b.excerpts, b.marks));
    }();
    return index;
}

CanvasInputHitTarget indexedPress(const Board& b, Point at, double zoom) {
    return CanvasHitTester::target(at, zoom, {}, b.nodes, b.selectedInk, b.strokes, b.excerpts, b.marks,
                                   b.primitives, std::nullopt, b.links, std::nullopt, {}, &linkIndex());
}

// A press anywhere on the board with the links looked up in the grid.
void BM_HitTestRandomPressLinkIndex(benchmark::State& state) {
    const Board& b = board();
    (void)linkIndex();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(indexedPress(b, b.pressesView[i++ % b.pressesView.size()], 1));
}
BENCHMARK(BM_HitTestRandomPressLinkIndex)->Unit(benchmark::kMicrosecond);

void BM_HitTestRandomPressZoomedOutLinkIndex(benchmark::State& state) {
    const Board& b = board();
    (void)linkIndex();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(indexedPress(b, b.pressesView[i++ % b.pressesView.size()] * 0.4, 0.4));
}
BENCHMARK(BM_HitTestRandomPressZoomedOutLinkIndex)->Unit(benchmark::kMicrosecond);

// The strokes by id, as the canvas keeps them between changes of its ink.
const InkStrokeLookup& strokeLookup() {
    static const InkStrokeLookup lookup(board().strokes);
    return lookup;
}

// A press as the canvas runs it: links from their grid, the strokes of the
// marks and of the selection looked up by id, so no pass over all strokes.
CanvasInputHitTarget fullyIndexedPress(const Board& b, Point at, double zoom) {
    return CanvasHitTester::target(at, zoom, {}, b.nodes, b.selectedInk, {}, b.excerpts, b.marks,
                                   b.primitives, std::nullopt, b.links, std::nullopt, {}, &linkIndex(),
                                   &strokeLookup());
}

void BM_HitTestRandomPressIndexed(benchmark::State& state) {
    const Board& b = board();
    (void)linkIndex();
    (void)strokeLookup();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fullyIndexedPress(b, b.pressesView[i++ % b.pressesView.size()], 1));
}
BENCHMARK(BM_HitTestRandomPressIndexed)->Unit(benchmark::kMicrosecond);

void BM_HitTestRandomPressZoomedOutIndexed(benchmark::State& state) {
    const Board& b = board();
    (void)linkIndex();
    (void)strokeLookup();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fullyIndexedPress(b, b.pressesView[i++ % b.pressesView.size()] * 0.4, 0.4));
}
BENCHMARK(BM_HitTestRandomPressZoomedOutIndexed)->Unit(benchmark::kMicrosecond);

void BM_HitTestNodePressIndexed(benchmark::State& state) {
    const Board& b = board();
    (void)linkIndex();
    (void)strokeLookup();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fullyIndexedPress(b, b.nodePressesView[i++ % b.nodePressesView.size()], 1));
}
BENCHMARK(BM_HitTestNodePressIndexed)->Unit(benchmark::kMicrosecond);

// Looking the strokes up again, as a change of the ink asks for.
void BM_InkStrokeLookupBuild(benchmark::State& state) {
    const Board& b = board();
    for (auto _ : state)
        benchmark::DoNotOptimize(InkStrokeLookup(b.strokes));
}
BENCHMARK(BM_InkStrokeLookupBuild)->Unit(benchmark::kMicrosecond);

// Filing every link again, as a change of links or nodes asks for.
void BM_LinkSpatialIndexBuild(benchmark::State& state) {
    const Board& b = board();
    for (auto _ : state)
        benchmark::DoNotOptimize(LinkSpatialIndex(b.links, LinkEndpointIndex(b.nodes, b.excerpts, b.marks)));
}
BENCHMARK(BM_LinkSpatialIndexBuild)->Unit(benchmark::kMicrosecond);

// One eraser step as the canvas runs it: the strokes it touches are found
// and taken out of the canvas's own array (a few hundred go over a run).
void BM_VectorEraserStep(benchmark::State& state) {
    const Board& b = board();
    std::vector<InkStroke> strokes = b.strokes;
    const double radius = VectorEraser::worldRadius(20, 1);
    std::size_t i = 0;
    std::int64_t removed = 0;
    for (auto _ : state) {
        auto result =
            VectorEraser::erasingStrokes(strokes, b.pressesView[i++ % b.pressesView.size()], radius);
        removed += result.removedStrokeIDs.size();
        VectorEraser::removeErased(strokes, result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["removed/step"] =
        benchmark::Counter(static_cast<double>(removed) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_VectorEraserStep)->Unit(benchmark::kMicrosecond);

// The geometry of an eraser step alone, without building the remaining strokes.
void BM_VectorEraserTouchTest(benchmark::State& state) {
    const Board& b = board();
    const double radius = VectorEraser::worldRadius(20, 1);
    std::size_t i = 0;
    for (auto _ : state) {
        const Point center = b.pressesView[i++ % b.pressesView.size()];
        int touched = 0;
        for (const InkStroke& s : b.strokes)
            touched += VectorEraser::strokeIntersectsCircle(s, center, radius);
        benchmark::DoNotOptimize(touched);
    }
}
BENCHMARK(BM_VectorEraserTouchTest)->Unit(benchmark::kMicrosecond);

const GestureConfig canvasGestureConfig{24, 20, 8, 0.65, 0.8, 4.2, 2.5, 40, 20};

struct RecordedShapes {
    std::vector<InkStroke> loops;
    std::vector<InkStroke> lines;
    std::vector<InkStroke> squiggles;
};

const RecordedShapes& shapes() {
    static const RecordedShapes s = [] {
        RecordedShapes shapes;
        PenRecorder pen(7);
        for (int i = 0; i < 64; ++i) {
            shapes.loops.push_back(
                stroke(QStringLiteral("loop-%1").arg(i), handDrawnLoop(pen, {500, 500}), 2));
            shapes.lines.push_back(
                stroke(QStringLiteral("line-%1").arg(i), handDrawnLine(pen, {100, 100}), 2));
            shapes.squiggles.push_back(stroke(QStringLiteral("sq-%1").arg(i), squiggle(pen, {0, 0}), 2));
        }
        return shapes;
    }();
    return s;
}

void recogniseCircles(benchmark::State& state, const std::vector<InkStroke>& strokes) {
    const GestureClassifier classifier(canvasGestureConfig);
    std::size_t i = 0;
    std::int64_t accepted = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        const InkStroke& s = strokes[i++ % strokes.size()];
        const auto circle = classifier.classifyCircle(s);
        accepted += circle.has_value();
        samples += static_cast<std::int64_t>(s.samples.size());
        benchmark::DoNotOptimize(circle);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["accepted%"] = benchmark::Counter(100.0 * static_cast<double>(accepted) / n);
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples) / n);
}

// Classifying a finished loop, as the circle hold and pen-up do.
void BM_CircleRecognitionLoops(benchmark::State& state) {
    recogniseCircles(state, shapes().loops);
}
BENCHMARK(BM_CircleRecognitionLoops)->Unit(benchmark::kMicrosecond);

// Classifying writing, which is rejected.
void BM_CircleRecognitionWriting(benchmark::State& state) {
    recogniseCircles(state, shapes().squiggles);
}
BENCHMARK(BM_CircleRecognitionWriting)->Unit(benchmark::kMicrosecond);

// Timers that never fire: the benchmark asks for the candidate itself.
class SilentScheduler final : public OneShotTimerScheduler {
public:
    std::unique_ptr<OneShotTimer> schedule(double, std::function<void()>) override {
        struct Silent final : OneShotTimer {
            void invalidate() override {}
        };
        return std::make_unique<Silent>();
    }
};

// The straight-line check the stillness timer runs on a held stroke.
void BM_LineRecognition(benchmark::State& state) {
    const auto& lines = shapes().lines;
    std::vector<std::unique_ptr<StraightLineGestureHandler>> handlers;
    for (const InkStroke& s : lines) {
        auto h = std::make_unique<StraightLineGestureHandler>(0.25, 60, 0.92, 4, 8,
                                                              std::make_shared<SilentScheduler>());
        h->handlePenDown(s.samples.front().point, "#000000", true);
        for (std::size_t k = 1; k < s.samples.size(); ++k)
            h->handleTouchesMoved(s.samples[k].point, 1);
        handlers.push_back(std::move(h));
    }
    std::size_t i = 0;
    std::int64_t accepted = 0;
    for (auto _ : state) {
        const auto line = handlers[i++ % handlers.size()]->candidateLine(1);
        accepted += line.has_value();
        benchmark::DoNotOptimize(line);
    }
    state.counters["accepted%"] =
        benchmark::Counter(100.0 * static_cast<double>(accepted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LineRecognition)->Unit(benchmark::kMicrosecond);

// One pen move fed to the line recogniser (the per-sample cost while drawing).
void BM_LineRecognitionPenMove(benchmark::State& state) {
    const auto& lines = shapes().lines;
    StraightLineGestureHandler handler(0.25, 60, 0.92, 4, 8, std::make_shared<SilentScheduler>());
    std::size_t strokeIndex = 0, sample = 0;
    handler.handlePenDown(lines[0].samples[0].point, "#000000", true);
    for (auto _ : state) {
        const InkStroke& s = lines[strokeIndex];
        if (++sample >= s.samples.size()) {
            strokeIndex = (strokeIndex + 1) % lines.size();
            sample = 0;
            handler.handlePenDown(lines[strokeIndex].samples[0].point, "#000000", true);
            continue;
        }
        handler.handleTouchesMoved(s.samples[sample].point, 1);
    }
}
BENCHMARK(BM_LineRecognitionPenMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QGuiApplication>(argc, argv);
}
