// The sequential editing traces through the public document API: every
// transaction applied through the text handler and committed on its own,
// then the snapshot (size, import and first full read of the text), and the
// update export of the whole history with its import into an empty
// document. One row per trace; times in ms, sizes in bytes, peak memory
// (resident, reset before each trace) in MB. The concurrent traces replay
// with one document per agent, each transaction after its agent imported
// the update blobs of the parents it lacked; the row gives the whole
// replay's time and checks the final text.
#include <benchmark/benchmark.h>

#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "support/editing_trace.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using namespace kivo;

const ContainerID kText = ContainerID::new_root("text", ContainerType::Text);

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Peak resident memory since the last reset, in MB (Linux).
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_memory_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (const unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

void check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

void apply_patches(const TextHandler& text, const std::vector<bench::TracePatch>& patches) {
    for (const bench::TracePatch& p : patches) {
        if (p.del > 0) {
            check(text.delete_unicode(p.pos, p.del).has_value(), "delete");
        }
        if (!p.ins.empty()) {
            check(text.insert_unicode(p.pos, p.ins).has_value(), "insert");
        }
    }
}

void BM_DocTrace(benchmark::State& state, const std::string& name) {
    const bench::EditingTrace trace = bench::loadSequentialTrace(name);
    for (auto _ : state) {
        reset_peak_memory();
        KivoDoc doc;
        check(doc.set_peer_id(1).has_value(), "peer");
        doc.start_auto_commit();
        const TextHandler text = TextHandler::in_doc(doc, kText);
        const auto apply_start = Clock::now();
        if (!trace.start.empty()) {
            check(text.insert_unicode(0, trace.start).has_value(), "start content");
            doc.commit();
        }
        for (const auto& txn : trace.txns) {
            apply_patches(text, txn);
            doc.commit();
        }
        const double apply_ms = ms_since(apply_start);
        check(text.to_string() == trace.end, "the replay does not end with the trace's final text");

        auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
        check(snapshot.has_value(), "snapshot export");
        const auto load_start = Clock::now();
        auto loaded = KivoDoc::from_snapshot(*snapshot);
        check(loaded.has_value(), "snapshot import");
        const std::string read_back = TextHandler::in_doc(*loaded, kText).to_string();
        const double load_ms = ms_since(load_start);
        check(read_back == trace.end, "the snapshot does not hold the final text");

        const auto export_start = Clock::now();
        auto updates = doc.export_blob(ExportMode{ExportMode::Updates{VersionVector{}}});
        check(updates.has_value(), "update export");
        const double export_ms = ms_since(export_start);
        const auto import_start = Clock::now();
        KivoDoc empty;
        check(empty.import(*updates).has_value(), "update import");
        const double import_ms = ms_since(import_start);
        check(TextHandler::in_doc(empty, kText).to_string() == trace.end,
              "the updates do not hold the final text");

        state.counters["txns"] = double(trace.txns.size());
        state.counters["final_chars"] = double(code_points(trace.end));
        state.counters["apply_ms"] = apply_ms;
        state.counters["snapshot_B"] = double(snapshot->size());
        state.counters["snap_load_read_ms"] = load_ms;
        state.counters["updates_B"] = double(updates->size());
        state.counters["updates_export_ms"] = export_ms;
        state.counters["updates_import_ms"] = import_ms;
        state.counters["peak_MB"] = peak_memory_mb();
    }
}

void BM_DocConcurrentTrace(benchmark::State& state, const std::string& name) {
    const bench::ConcurrentTrace trace = bench::loadConcurrentTrace(name);
    for (auto _ : state) {
        reset_peak_memory();
        const auto start = Clock::now();
        std::vector<KivoDoc> docs;
        for (std::size_t a = 0; a < trace.agents; ++a) {
            KivoDoc doc;
            check(doc.set_peer_id(PeerID(a + 1)).has_value(), "peer");
            doc.start_auto_commit();
            docs.push_back(doc);
        }
        std::vector<std::vector<std::uint8_t>> blobs(trace.txns.size());
        std::vector<std::optional<ID>> last_ids(trace.txns.size());
        std::size_t blob_bytes = 0;
        for (std::size_t i = 0; i < trace.txns.size(); ++i) {
            const bench::ConcurrentTxn& txn = trace.txns[i];
            const KivoDoc& doc = docs.at(txn.agent);
            std::set<std::size_t> needed;
            std::vector<std::size_t> stack = txn.parents;
            const VersionVector have = doc.oplog_vv();
            while (!stack.empty()) {
                const std::size_t j = stack.back();
                stack.pop_back();
                if ((last_ids[j] && have.includes_id(*last_ids[j])) || !needed.insert(j).second) {
                    continue;
                }
                stack.insert(stack.end(), trace.txns[j].parents.begin(), trace.txns[j].parents.end());
            }
            for (const std::size_t j : needed) {
                if (!blobs[j].empty()) {
                    check(doc.import(blobs[j]).has_value(), "import");
                }
            }
            const VersionVector before = doc.oplog_vv();
            apply_patches(TextHandler::in_doc(doc, kText), txn.patches);
            doc.commit();
            const VersionVector after = doc.oplog_vv();
            if (after != before) {
                auto blob = doc.export_blob(ExportMode{ExportMode::Updates{before}});
                check(blob.has_value(), "update export");
                blob_bytes += blob->size();
                blobs[i] = std::move(*blob);
                last_ids[i] = ID(doc.peer_id(), Counter(after.get_or_zero(doc.peer_id()) - 1));
            }
        }
        for (std::size_t a = 1; a < trace.agents; ++a) {
            check(docs[0].merge(docs[a]).has_value(), "merge");
        }
        const double replay_ms = ms_since(start);
        check(TextHandler::in_doc(docs[0], kText).to_string() == trace.end,
              "the replay does not end with the trace's final text");
        state.counters["txns"] = double(trace.txns.size());
        state.counters["final_chars"] = double(code_points(trace.end));
        state.counters["agents"] = double(trace.agents);
        state.counters["replay_ms"] = replay_ms;
        state.counters["update_blobs_B"] = double(blob_bytes);
        state.counters["peak_MB"] = peak_memory_mb();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_DocConcurrentTrace, clownschool, std::string("clownschool.json.gz"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocConcurrentTrace, friendsforever, std::string("friendsforever.json.gz"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocTrace, automerge_paper, std::string("automerge-paper.json.gz"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocTrace, seph_blog1, std::string("seph-blog1.json.gz"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
