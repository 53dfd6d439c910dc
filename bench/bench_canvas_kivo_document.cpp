// The canvas as a Kivo document, at 1,000 and 10,000 ink strokes (30 points
// each) beside 1,000 nodes and 1,000 links:
//   - the first full write into a new document and the export of its
//     update (ms; bytes of the update and of the snapshot);
//   - one node moved, written and its update exported (µs; bytes of the
//     update, its operations, and the node's stored JSON text, which the
//     document layout puts in every such update). Goal: the update is under
//     200 bytes and the step under 1 ms at 10,000 strokes.
// The node-move loop alternates between two payloads that differ in one
// node's position, so no payload is copied inside the timed loop. The second
// is a copy of the first, as an edit applied to a copy of the held payload
// makes it: the copy shares the strokes' point arrays.

#include "VornCore/CRDT/CanvasKivoDocument.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vorn;

CanvasKivoPayload benchCanvasPayload(int strokes) {
    CanvasKivoPayload p = CanvasKivoPayload::empty("workspace", "canvas", "Canvases/Bench.json", "Bench");
    auto id = [](const char* prefix, int i) {
        return QStringLiteral("%1-0000-4000-8000-%2").arg(prefix).arg(i, 12, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < 1000; ++i) {
        NodePayload n;
        n.id = id("AAAAAAAA", i);
        n.title = QStringLiteral("Node %1").arg(i);
        n.bounds = {double(i % 40) * 300, double(i / 40) * 200, 240, 120};
        n.position = {n.bounds.x + 120, n.bounds.y + 60};
        n.createdAtMs = 1700000000000 + i;
        n.modifiedAtMs = n.createdAtMs;
        n.contentPreview = QStringLiteral("Some text of note %1").arg(i);
        p.nodes[n.id] = n;
    }
    for (int i = 0; i < 1000; ++i) {
        LinkPayload l;
        l.id = id("BBBBBBBB", i);
        l.sourceNodeID = id("AAAAAAAA", i);
        l.targetNodeID = id("AAAAAAAA", (i + 1) % 1000);
        l.strokeColor = {0.2, 0.3, 0.4, 1};
        l.createdAtMs = 1700000000000 + i;
        l.label = QStringLiteral("relates");
        p.links[l.id] = l;
    }
    for (int i = 0; i < strokes; ++i) {
        StrokePayload s;
        s.id = id("CCCCCCCC", i);
        s.toolType = "pen";
        s.color = {0, 0, 0, 1};
        s.width = 2.5;
        s.createdAtMs = 1700000000000 + i;
        for (int k = 0; k < 30; ++k)
            s.points.push_back({double(i % 100) * 10 + k, double(i / 100) * 10 + k * 0.5, k * 8, 0.5,
                                std::nullopt, std::nullopt});
        p.strokes[s.id] = s;
        p.strokeOrder.push_back(s.id);
    }
    return p;
}

void BM_CanvasFirstFullWriteAndExport(benchmark::State& state) {
    const CanvasKivoPayload payload = benchCanvasPayload(int(state.range(0)));
    std::size_t updateBytes = 0;
    std::size_t snapshotBytes = 0;
    for (auto _ : state) {
        const kivo::ffi::KivoDoc doc;
        auto exported = CanvasKivoAdapter::writeAndExportUpdate(doc, nullptr, payload, nullptr);
        if (!exported) {
            state.SkipWithError(exported.error().message().c_str());
            return;
        }
        updateBytes = exported->updateBytes.size();
        snapshotBytes = exported->snapshotBytes.size();
        benchmark::DoNotOptimize(exported);
    }
    state.counters["update_bytes"] = double(updateBytes);
    state.counters["snapshot_bytes"] = double(snapshotBytes);
}
BENCHMARK(BM_CanvasFirstFullWriteAndExport)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A canvas written once, and two payloads that differ in one node's
// position, to alternate between.
struct BenchMovedCanvas {
    CanvasKivoPayload a;
    CanvasKivoPayload b;
    kivo::ffi::KivoDoc doc;
    std::shared_ptr<kivo::ffi::VersionVector> since;
    const CanvasKivoPayload* held = &a;
    const CanvasKivoPayload* wanted = &b;

    explicit BenchMovedCanvas(int strokes) : a(benchCanvasPayload(strokes)), b(a) {
        b.nodes.begin()->second.position.x += 25;
        b.nodes.begin()->second.modifiedAtMs += 1;
        auto first = CanvasKivoAdapter::writeAndExportUpdate(doc, nullptr, a, nullptr);
        if (first)
            since = first->newVv;
    }
    void flip() { std::swap(held, wanted); }

    // The size of the moved node's JSON text as the document stores it: the
    // part of each update that the layout fixes.
    std::size_t storedNodeTextBytes() const {
        auto nodes = doc.get_map(CanvasKivoAdapter::CanvasContainer::nodes);
        if (!nodes)
            return 0;
        auto stored = (*nodes)->get(b.nodes.begin()->first.toStdString());
        const auto value = stored && *stored ? (*stored)->as_value() : std::nullopt;
        const auto* text = value ? value->as<std::string>() : nullptr;
        return text ? text->size() : 0;
    }
};

// One node moved: the write and the export of the update only (the snapshot
// export of writeAndExportUpdate is the codec owner's record step and grows
// with the canvas; it is measured apart below).
void BM_CanvasOneNodeMovedUpdate(benchmark::State& state) {
    BenchMovedCanvas canvas(int(state.range(0)));
    if (!canvas.since) {
        state.SkipWithError("the first write failed");
        return;
    }
    std::size_t updateBytes = 0;
    std::int64_t updateOps = 0;
    for (auto _ : state) {
        if (auto r = CanvasKivoAdapter::applyPayloadDiffToDoc(canvas.doc, canvas.held, *canvas.wanted); !r) {
            state.SkipWithError(r.error().message().c_str());
            return;
        }
        auto update = canvas.doc.export_updates(*canvas.since);
        auto vv = canvas.doc.state_vv();
        if (!update || !vv) {
            state.SkipWithError("export failed");
            return;
        }
        updateBytes = update->size();
        updateOps = 0;
        for (const auto& span : canvas.since->get_missing_span(**vv))
            updateOps += span.counter.end - span.counter.start;
        canvas.since = *vv;
        canvas.flip();
    }
    state.counters["update_bytes"] = double(updateBytes);
    state.counters["update_ops"] = double(updateOps);
    state.counters["node_text_bytes"] = double(canvas.storedNodeTextBytes());
}
BENCHMARK(BM_CanvasOneNodeMovedUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The whole writeAndExportUpdate of one moved node, snapshot included.
void BM_CanvasOneNodeMovedWriteAndExport(benchmark::State& state) {
    BenchMovedCanvas canvas(int(state.range(0)));
    if (!canvas.since) {
        state.SkipWithError("the first write failed");
        return;
    }
    std::size_t updateBytes = 0;
    for (auto _ : state) {
        auto exported = CanvasKivoAdapter::writeAndExportUpdate(canvas.doc, canvas.held, *canvas.wanted,
                                                                canvas.since.get());
        if (!exported) {
            state.SkipWithError(exported.error().message().c_str());
            return;
        }
        updateBytes = exported->updateBytes.size();
        canvas.since = exported->newVv;
        canvas.flip();
    }
    state.counters["update_bytes"] = double(updateBytes);
}
BENCHMARK(BM_CanvasOneNodeMovedWriteAndExport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
