// The object API on the automerge-paper editing trace, beside the engine's
// own API: the same replay (one commit per transaction) through both, then
// through the object API the snapshot export, its import into a new
// document and frontiers_to_vv of the finished version.
//
// Rows (run with --benchmark_counters_tabular=true):
//   BM_ReplayInternal   the engine's text handler and document
//   BM_ReplayObjectApi  KivoText and KivoDoc of the object API; the goal is
//                       at most 10 % over the internal row
//   BM_ObjectApiTransfer snapshot_bytes, snap_export_ms, snap_import_ms,
//                       frontiers_to_vv_us (mean of 1000 calls)
// The manual time of a replay row is its apply time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kivo-ffi/kivo_doc.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "support/editing_trace.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const bench::EditingTrace& paper_trace() {
    static const bench::EditingTrace trace = bench::loadSequentialTrace("automerge-paper.json.gz");
    return trace;
}

void BM_ReplayInternal(benchmark::State& state) {
    const bench::EditingTrace& trace = paper_trace();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kivo::KivoDoc doc;
        doc.start_auto_commit();
        const kivo::TextHandler text =
            kivo::TextHandler::in_doc(doc, kivo::ContainerID::new_root("text", kivo::ContainerType::Text));
        for (const auto& txn : trace.txns) {
            for (const bench::TracePatch& p : txn) {
                if (p.del > 0 && !text.delete_unicode(p.pos, p.del)) {
                    state.SkipWithError("a deletion was refused");
                    return;
                }
                if (!p.ins.empty() && !text.insert_unicode(p.pos, p.ins)) {
                    state.SkipWithError("an insertion was refused");
                    return;
                }
            }
            doc.commit();
        }
        state.SetIterationTime(ms_since(start) / 1000.0);
        if (text.to_string() != trace.end) {
            state.SkipWithError("the replay does not end with the trace's final content");
            return;
        }
    }
    state.counters["txns"] = double(trace.txns.size());
}

// The object API document after the whole trace, or null after an error.
std::shared_ptr<kivo::ffi::KivoDoc> replay_object_api(benchmark::State& state) {
    const bench::EditingTrace& trace = paper_trace();
    auto doc = kivo::ffi::KivoDoc::new_();
    if (!doc) {
        state.SkipWithError("no document");
        return nullptr;
    }
    auto text = (*doc)->get_text("text");
    if (!text) {
        state.SkipWithError("no text");
        return nullptr;
    }
    for (const auto& txn : trace.txns) {
        for (const bench::TracePatch& p : txn) {
            if (p.del > 0 && !(*text)->delete_(std::uint32_t(p.pos), std::uint32_t(p.del))) {
                state.SkipWithError("a deletion was refused");
                return nullptr;
            }
            if (!p.ins.empty() && !(*text)->insert(std::uint32_t(p.pos), p.ins)) {
                state.SkipWithError("an insertion was refused");
                return nullptr;
            }
        }
        if (!(*doc)->commit()) {
            state.SkipWithError("a commit failed");
            return nullptr;
        }
    }
    if ((*text)->to_string().value_or("") != trace.end) {
        state.SkipWithError("the replay does not end with the trace's final content");
        return nullptr;
    }
    return *doc;
}

void BM_ReplayObjectApi(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = replay_object_api(state);
        state.SetIterationTime(ms_since(start) / 1000.0);
        if (!doc) {
            return;
        }
    }
    state.counters["txns"] = double(paper_trace().txns.size());
}

void BM_ObjectApiTransfer(benchmark::State& state) {
    auto doc = replay_object_api(state);
    if (!doc) {
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto snapshot = doc->export_snapshot();
        const double export_ms = ms_since(start);
        if (!snapshot) {
            state.SkipWithError("snapshot export failed");
            return;
        }
        start = std::chrono::steady_clock::now();
        auto loaded = kivo::ffi::KivoDoc::new_();
        if (!loaded || !(*loaded)->import(*snapshot)) {
            state.SkipWithError("snapshot import failed");
            return;
        }
        const double import_ms = ms_since(start);

        const auto heads = doc->oplog_frontiers();
        if (!heads) {
            state.SkipWithError("no frontiers");
            return;
        }
        constexpr int kCalls = 1000;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            auto vv = doc->frontiers_to_vv(**heads);
            benchmark::DoNotOptimize(vv);
        }
        const double vv_us = ms_since(start) * 1000.0 / kCalls;

        state.SetIterationTime((export_ms + import_ms) / 1000.0);
        state.counters["snapshot_bytes"] = double(snapshot->size());
        state.counters["snap_export_ms"] = export_ms;
        state.counters["snap_import_ms"] = import_ms;
        state.counters["frontiers_to_vv_us"] = vv_us;
    }
}

BENCHMARK(BM_ReplayInternal)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayObjectApi)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectApiTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
