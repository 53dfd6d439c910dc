// Version travel, undo and tree moves of the engine document.
//
// Rows (run with --benchmark_counters_tabular=true):
//   Checkout/automerge_paper: the trace replayed with a commit per
//     transaction, then a checkout to each of ten evenly spaced versions
//     and back to the latest, each pair printed on its own line. txns is
//     the trace length; checkout_ms_avg and checkout_ms_max over the ten
//     checkouts, latest_ms_avg and latest_ms_max over the ten returns.
//   Undo: 1,000 local edits interleaved with 10,000 remote ones (imported
//     ten at a time), then all 1,000 local edits undone; undo_all_ms.
//   TreeMoves: 10,000 random moves among 1,000 nodes of one tree;
//     moves_ms and the snapshot's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/undo.h"
#include "support/editing_trace.h"

namespace {

using namespace kivo;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Checkout(benchmark::State& state, const char* name) {
    const bench::EditingTrace trace = bench::loadSequentialTrace(name);
    for (auto _ : state) {
        KivoDoc doc;
        if (!doc.set_peer_id(1)) {
            state.SkipWithError("peer refused");
            return;
        }
        doc.start_auto_commit();
        const TextHandler text = TextHandler::in_doc(doc, ContainerID::new_root("text", ContainerType::Text));
        std::vector<Frontiers> versions;
        std::vector<std::size_t> version_txns;
        const std::size_t step = std::max<std::size_t>(1, trace.txns.size() / 10);
        for (std::size_t i = 0; i < trace.txns.size(); ++i) {
            for (const bench::TracePatch& p : trace.txns[i]) {
                if ((p.del > 0 && !text.delete_unicode(p.pos, p.del)) ||
                    (!p.ins.empty() && !text.insert_unicode(p.pos, p.ins))) {
                    state.SkipWithError("an edit was refused");
                    return;
                }
            }
            doc.commit();
            if ((i + 1) % step == 0 && versions.size() < 10) {
                versions.push_back(doc.oplog_frontiers());
                version_txns.push_back(i + 1);
            }
        }
        double sum = 0, worst = 0, back_sum = 0, back_worst = 0;
        for (std::size_t v = 0; v < versions.size(); ++v) {
            const Frontiers& f = versions[v];
            auto start = std::chrono::steady_clock::now();
            if (!doc.checkout(f)) {
                state.SkipWithError("checkout failed");
                return;
            }
            const double ms = ms_since(start);
            start = std::chrono::steady_clock::now();
            doc.checkout_to_latest();
            const double back = ms_since(start);
            std::printf(
                "checkout to the version after txn %zu of %zu: %.2f ms, back to the latest: %.2f ms\n",
                version_txns[v], trace.txns.size(), ms, back);
            sum += ms;
            worst = std::max(worst, ms);
            back_sum += back;
            back_worst = std::max(back_worst, back);
        }
        if (text.to_string() != trace.end) {
            state.SkipWithError("the latest version lost the trace's final content");
            return;
        }
        const double n = double(versions.size());
        state.SetIterationTime(sum / 1000.0);
        state.counters["txns"] = double(trace.txns.size());
        state.counters["versions"] = n;
        state.counters["checkout_ms_avg"] = sum / n;
        state.counters["checkout_ms_max"] = worst;
        state.counters["latest_ms_avg"] = back_sum / n;
        state.counters["latest_ms_max"] = back_worst;
    }
}

void BM_Undo(benchmark::State& state) {
    constexpr int kLocal = 1000;
    constexpr int kRemotePerLocal = 10;
    const ContainerID id = ContainerID::new_root("text", ContainerType::Text);
    for (auto _ : state) {
        KivoDoc local;
        KivoDoc remote;
        if (!local.set_peer_id(1) || !remote.set_peer_id(2)) {
            state.SkipWithError("peer refused");
            return;
        }
        local.start_auto_commit();
        remote.start_auto_commit();
        const TextHandler lt = TextHandler::in_doc(local, id);
        const TextHandler rt = TextHandler::in_doc(remote, id);
        UndoManager undo(local);
        std::mt19937 rng(7);
        for (int i = 0; i < kLocal; ++i) {
            for (int r = 0; r < kRemotePerLocal; ++r) {
                (void)rt.insert_unicode(rng() % (rt.len_unicode() + 1), "r");
                remote.commit();
            }
            auto blob = remote.export_blob(ExportMode{ExportMode::Updates{local.oplog_vv()}});
            if (!blob || !local.import(*blob)) {
                state.SkipWithError("import failed");
                return;
            }
            (void)lt.insert_unicode(rng() % (lt.len_unicode() + 1), "L");
            local.commit();
            auto back = local.export_blob(ExportMode{ExportMode::Updates{remote.oplog_vv()}});
            if (!back || !remote.import(*back)) {
                state.SkipWithError("import failed");
                return;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        int undone = 0;
        while (true) {
            auto r = undo.undo();
            if (!r) {
                state.SkipWithError("undo failed");
                return;
            }
            if (!*r) {
                break;
            }
            ++undone;
        }
        const double ms = ms_since(start);
        if (undone != kLocal || lt.to_string().find('L') != std::string::npos) {
            state.SkipWithError("not every local edit was undone");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["local_edits"] = kLocal;
        state.counters["remote_edits"] = kLocal * kRemotePerLocal;
        state.counters["undo_all_ms"] = ms;
    }
}

void BM_TreeMoves(benchmark::State& state) {
    constexpr int kNodes = 1000;
    constexpr int kMoves = 10000;
    for (auto _ : state) {
        KivoDoc doc;
        if (!doc.set_peer_id(1)) {
            state.SkipWithError("peer refused");
            return;
        }
        doc.start_auto_commit();
        const TreeHandler tree =
            *Handler::new_attached(ContainerID::new_root("tree", ContainerType::Tree), doc).as_tree();
        std::vector<TreeID> nodes;
        for (int i = 0; i < kNodes; ++i) {
            auto id = tree.create(TreeParentId::root());
            if (!id) {
                state.SkipWithError("create failed");
                return;
            }
            nodes.push_back(*id);
        }
        doc.commit();
        std::mt19937 rng(11);
        int moved = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kMoves; ++i) {
            const TreeID target = nodes[rng() % kNodes];
            const bool to_root = rng() % 4 == 0;
            const TreeParentId parent =
                to_root ? TreeParentId::root() : TreeParentId::from_node(nodes[rng() % kNodes]);
            // Cycles are refused and count as no move.
            moved += tree.mov(target, parent).has_value() ? 1 : 0;
        }
        doc.commit();
        const double ms = ms_since(start);
        auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
        if (!snapshot) {
            state.SkipWithError("snapshot failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["nodes"] = kNodes;
        state.counters["moves_tried"] = kMoves;
        state.counters["moves_done"] = moved;
        state.counters["moves_ms"] = ms;
        state.counters["snapshot_bytes"] = double(snapshot->size());
    }
}

BENCHMARK_CAPTURE(BM_Checkout, automerge_paper, "automerge-paper.json.gz")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeMoves)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
