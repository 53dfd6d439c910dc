// Ink geometry and the ink store at canvas scale.
//
// - Tessellation: densify and triangle strip of 10,000 strokes of 200 samples
//   each, as the GPU view tessellates a canvas (ms per canvas; the per-stroke
//   figure is the counter "per_stroke_us").
// - On a canvas of 100,000 strokes: one lasso selection, one eraser step
//   (most steps touch nothing; "ErasingStep" removes what it touches and
//   puts it back), and a store snapshot, the copy a drag or an erase gesture
//   takes when it begins (µs each).
//
// Strokes are recorded like pen input: wandering heading, jitter, drifting
// pressure. The generator is seeded, so runs compare.

#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace vorn;

constexpr double kWorld = 60'000; // the board is kWorld × kWorld world points

InkStroke penStroke(std::mt19937& rng, int id, int samples, Point start) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> shake(0, 0.3);
    InkStroke s;
    s.id = QStringLiteral("stroke-%1").arg(id);
    s.width = 2 + 4 * unit(rng);
    s.toolType = QStringLiteral("pen");
    s.color = {0.1, 0.1, 0.1, 1};
    double heading = unit(rng) * 2 * std::numbers::pi;
    float pressure = float(0.3 + 0.4 * unit(rng));
    Point p = start;
    std::int64_t t = 0;
    for (int i = 0; i < samples; ++i) {
        heading += (unit(rng) - 0.5) * 0.5;
        const double step = 0.4 + 2.6 * unit(rng);
        p += Point{std::cos(heading) * step + shake(rng), std::sin(heading) * step + shake(rng)};
        pressure = std::clamp(pressure + float((unit(rng) - 0.5) * 0.08), 0.1f, 1.0f);
        t += 4 + std::int64_t(unit(rng) * 9);
        s.samples.push_back({p, pressure, t});
    }
    return s;
}

InkStrokeList canvas(int count, int samples, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> at(0, kWorld);
    InkStrokeList strokes;
    strokes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        strokes.emplace_back(penStroke(rng, i, samples, {at(rng), at(rng)}));
    return strokes;
}

void BM_Tessellate10kStrokes(benchmark::State& state) {
    const InkStrokeList strokes = canvas(10'000, 200, 1);
    std::size_t pairs = 0;
    for (auto _ : state) {
        for (const auto& s : strokes) {
            const auto strip =
                StrokeGeometry::expandToStrip(StrokeGeometry::densify(s->samples, float(s->width), 4));
            pairs += strip.size();
            benchmark::DoNotOptimize(strip.data());
        }
    }
    state.counters["per_stroke_us"] = benchmark::Counter(
        double(state.iterations()) * 10'000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pairs"] = double(pairs) / double(state.iterations());
}
BENCHMARK(BM_Tessellate10kStrokes)->Unit(benchmark::kMillisecond);

const InkStrokeList& bigCanvas() {
    static const InkStrokeList strokes = canvas(100'000, 60, 2);
    return strokes;
}

void BM_LassoSelection100k(benchmark::State& state) {
    InkStore store(bigCanvas());
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> at(0, kWorld);
    std::vector<std::vector<Point>> lassos;
    for (int i = 0; i < 64; ++i) {
        const Point c{at(rng), at(rng)};
        std::vector<Point> polygon;
        for (int k = 0; k < 48; ++k) {
            const double a = k * 2 * std::numbers::pi / 48;
            const double r = 600 * (1 + 0.15 * std::sin(a * 5));
            polygon.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        lassos.push_back(std::move(polygon));
    }
    std::size_t i = 0, selected = 0;
    for (auto _ : state)
        selected += std::size_t(store.selectStrokes(lassos[i++ % lassos.size()]).size());
    state.counters["selected"] = double(selected) / double(state.iterations());
}
BENCHMARK(BM_LassoSelection100k)->Unit(benchmark::kMicrosecond);

void BM_EraserStep100k(benchmark::State& state) {
    InkStore store(bigCanvas());
    store.beginErase();
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> at(0, kWorld);
    std::vector<Point> centers;
    for (int i = 0; i < 256; ++i)
        centers.push_back({at(rng), at(rng)});
    std::size_t i = 0, erased = 0;
    for (auto _ : state) {
        const auto change = store.eraseStep(centers[i++ % centers.size()], 12);
        erased += change.mutations.size();
        if (!change.mutations.empty()) {
            state.PauseTiming();
            store.cancelErase();
            store.beginErase();
            state.ResumeTiming();
        }
    }
    state.counters["erased"] = double(erased) / double(state.iterations());
}
BENCHMARK(BM_EraserStep100k)->Unit(benchmark::kMicrosecond);

// A step that erases: the first change after the gesture's snapshot copies
// the list of stroke pointers once.
void BM_ErasingStep100k(benchmark::State& state) {
    InkStore store(bigCanvas());
    const auto& target = bigCanvas()[50'000];
    const Point center = target->samples[30].point;
    for (auto _ : state) {
        store.beginErase();
        const auto change = store.eraseStep(center, 4);
        benchmark::DoNotOptimize(change.mutations.data());
        state.PauseTiming();
        store.cancelErase();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ErasingStep100k)->Unit(benchmark::kMicrosecond);

void BM_StoreSnapshot100k(benchmark::State& state) {
    InkStore store(bigCanvas(), {"stroke-7"});
    for (auto _ : state) {
        store.beginSelectionDrag();
        benchmark::DoNotOptimize(store.snapshot().get());
        store.cancelSelectionDrag();
    }
}
BENCHMARK(BM_StoreSnapshot100k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
