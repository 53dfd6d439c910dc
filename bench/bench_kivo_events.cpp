// JSON change documents and event delivery of the engine document.
//
// Rows (run with --benchmark_counters_tabular=true):
//   JsonChanges/automerge_paper: the trace replayed with a commit per
//     transaction; then the whole history exported as a JSON change
//     document (with peer compression) and written as text, read back and
//     imported into a fresh document. export_ms, text_bytes, read_ms,
//     import_ms, beside binary_update_bytes (the same history as an updates
//     blob) and txns, the trace length.
//   CommitWithSubscribers/N: one map write and one commit each, with N root
//     subscribers that do nothing; us_per_commit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/json_schema/json_writer.h"
#include "kivo-internal/kivo_doc.h"
#include "support/editing_trace.h"

namespace {

using namespace kivo;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_JsonChanges(benchmark::State& state, const char* name) {
    const bench::EditingTrace trace = bench::loadSequentialTrace(name);
    KivoDoc doc;
    if (!doc.set_peer_id(1)) {
        state.SkipWithError("peer refused");
        return;
    }
    doc.start_auto_commit();
    const TextHandler text = TextHandler::in_doc(doc, ContainerID::new_root("text", ContainerType::Text));
    for (const auto& txn : trace.txns) {
        for (const bench::TracePatch& p : txn) {
            if ((p.del > 0 && !text.delete_unicode(p.pos, p.del)) ||
                (!p.ins.empty() && !text.insert_unicode(p.pos, p.ins))) {
                state.SkipWithError("an edit was refused");
                return;
            }
        }
        doc.commit();
    }
    auto binary = doc.export_blob(ExportMode::updates_till(doc.oplog_vv()));
    if (!binary) {
        state.SkipWithError("binary export failed");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const json::JsonSchema schema = doc.export_json_updates(VersionVector(), doc.oplog_vv(), true);
        std::string out;
        out.reserve(128);
        json::write_json(schema, out);
        const double export_ms = ms_since(start);

        start = std::chrono::steady_clock::now();
        auto read = json::JsonSchema::try_from(out);
        const double read_ms = ms_since(start);
        if (!read) {
            state.SkipWithError("the exported text did not read back");
            return;
        }
        KivoDoc copy;
        start = std::chrono::steady_clock::now();
        auto imported = copy.import_json_updates(*read);
        const double import_ms = ms_since(start);
        if (!imported || copy.get_deep_value() != doc.get_deep_value()) {
            state.SkipWithError("the import did not give the same document");
            return;
        }
        state.SetIterationTime((export_ms + read_ms + import_ms) / 1000.0);
        state.counters["txns"] = double(trace.txns.size());
        state.counters["export_ms"] = export_ms;
        state.counters["text_bytes"] = double(out.size());
        state.counters["read_ms"] = read_ms;
        state.counters["import_ms"] = import_ms;
        state.counters["binary_update_bytes"] = double(binary->size());
    }
}

void BM_CommitWithSubscribers(benchmark::State& state) {
    const auto subscribers = std::size_t(state.range(0));
    KivoDoc doc;
    doc.start_auto_commit();
    std::vector<Subscription> subs;
    std::size_t calls = 0;
    for (std::size_t i = 0; i < subscribers; ++i) {
        subs.push_back(doc.subscribe_root(Observer::Callback([&calls](const DiffEvent&) { ++calls; })));
    }
    const MapHandler map(BasicHandler::new_in(ContainerID::new_root("map", ContainerType::Map), doc));
    std::int64_t i = 0;
    for (auto _ : state) {
        if (!map.insert("k" + std::to_string(i % 64), KivoValue(i))) {
            state.SkipWithError("an insert was refused");
            return;
        }
        doc.commit();
        ++i;
    }
    benchmark::DoNotOptimize(calls);
    state.counters["us_per_commit"] = benchmark::Counter(
        double(state.iterations()) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_JsonChanges, automerge_paper, "automerge-paper.json.gz")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitWithSubscribers)->Arg(0)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
