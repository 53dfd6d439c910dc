// The engine document replaying the sequential editing traces through its
// public text API, one commit per transaction, and moving the result
// around: snapshot export, a new document loaded from the snapshot with its
// text read once in full, and the whole history as updates exported and
// imported into an empty document.
//
// One row per trace (run with --benchmark_counters_tabular=true):
//   txns, final_chars   the trace's length and final text size
//   apply_ms            every transaction applied and committed
//   snapshot_bytes      the snapshot of the finished document
//   snap_export_ms      exporting it
//   snap_import_ms      from_snapshot plus the first full read of the text
//   updates_bytes       the update blob of the whole history
//   upd_export_ms, upd_import_ms   exporting it; importing it into an empty
//                       document (and reading the text)
//   base_mb, peak_mb    resident memory before the replay (the loaded trace)
//                       and its peak over the whole row; doc_peak_mb is the
//                       difference, what the document work added
// The manual time of a row is its apply time.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "support/editing_trace.h"

namespace {

using namespace kivo;

const ContainerID kText = ContainerID::new_root("text", ContainerType::Text);

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Resident set figures of this process from /proc, in MB.
double proc_status_mb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field + ":")) {
            return std::stod(line.substr(field.size() + 1)) / 1024.0; // kB
        }
    }
    return 0;
}

// Lets the next VmHWM reading start from the current resident size.
void reset_peak() {
    malloc_trim(0); // what the trace's parse freed goes back first
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

void BM_KivoDocTrace(benchmark::State& state, const char* name) {
    const bench::EditingTrace trace = bench::loadSequentialTrace(name);
    for (auto _ : state) {
        reset_peak();
        const double base_mb = proc_status_mb("VmRSS");

        auto start = std::chrono::steady_clock::now();
        KivoDoc doc;
        doc.start_auto_commit();
        const TextHandler text = TextHandler::in_doc(doc, kText);
        if (!trace.start.empty() && !text.insert_unicode(0, trace.start)) {
            state.SkipWithError("start content refused");
            return;
        }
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
        const double apply_ms = ms_since(start);
        if (text.to_string() != trace.end) {
            state.SkipWithError("the replay does not end with the trace's final content");
            return;
        }

        start = std::chrono::steady_clock::now();
        auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
        const double snap_export_ms = ms_since(start);
        if (!snapshot) {
            state.SkipWithError("snapshot export failed");
            return;
        }

        start = std::chrono::steady_clock::now();
        std::string loaded_text;
        {
            auto loaded = KivoDoc::from_snapshot(*snapshot);
            if (!loaded) {
                state.SkipWithError("snapshot import failed");
                return;
            }
            loaded_text = TextHandler::in_doc(*loaded, kText).to_string();
        }
        const double snap_import_ms = ms_since(start);

        start = std::chrono::steady_clock::now();
        auto updates = doc.export_blob(ExportMode{ExportMode::Updates{}});
        const double upd_export_ms = ms_since(start);
        if (!updates) {
            state.SkipWithError("update export failed");
            return;
        }
        start = std::chrono::steady_clock::now();
        std::string imported_text;
        {
            KivoDoc empty;
            if (!empty.import(*updates)) {
                state.SkipWithError("update import failed");
                return;
            }
            imported_text = TextHandler::in_doc(empty, kText).to_string();
        }
        const double upd_import_ms = ms_since(start);
        if (loaded_text != trace.end || imported_text != trace.end) {
            state.SkipWithError("a loaded document does not show the trace's final content");
            return;
        }
        const double peak_mb = proc_status_mb("VmHWM");

        state.SetIterationTime(apply_ms / 1000.0);
        state.counters["txns"] = double(trace.txns.size());
        state.counters["final_chars"] = double(code_points(trace.end));
        state.counters["apply_ms"] = apply_ms;
        state.counters["snapshot_bytes"] = double(snapshot->size());
        state.counters["snap_export_ms"] = snap_export_ms;
        state.counters["snap_import_ms"] = snap_import_ms;
        state.counters["updates_bytes"] = double(updates->size());
        state.counters["upd_export_ms"] = upd_export_ms;
        state.counters["upd_import_ms"] = upd_import_ms;
        state.counters["base_mb"] = base_mb;
        state.counters["peak_mb"] = peak_mb;
        state.counters["doc_peak_mb"] = peak_mb - base_mb;
    }
}

BENCHMARK_CAPTURE(BM_KivoDocTrace, automerge_paper, "automerge-paper.json.gz")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KivoDocTrace, seph_blog1, "seph-blog1.json.gz")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
