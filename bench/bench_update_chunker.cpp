// Cutting a large history into updates under the sync frame cap: the
// byte-level cutter over a 50 MB history of 500,000 operations from four
// peers, with an exporter that copies each operation's bytes (50 to 150
// bytes, as small map and text edits encode). Goal: report the time per cut
// in ms; the exporter's copying is part of it, as real exports are.

#include "VornCore/CRDT/KivoUpdateChunker.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <expected>
#include <string>
#include <vector>

namespace {

namespace chunk = vorn::KivoUpdateChunker;

struct SyntheticHistory {
    static constexpr int peers = 4;
    static constexpr std::int32_t operationsPerPeer = 125000;
    // offsets[p][c] is where operation c of peer p starts in bytes[p].
    std::vector<std::vector<std::size_t>> offsets;
    std::vector<std::string> bytes;

    SyntheticHistory() : offsets(peers), bytes(peers) {
        std::uint32_t state = 12345;
        for (int p = 0; p < peers; ++p) {
            offsets[p].reserve(operationsPerPeer + 1);
            offsets[p].push_back(0);
            for (std::int32_t c = 0; c < operationsPerPeer; ++c) {
                state = state * 1664525u + 1013904223u;
                const std::size_t size = 50 + (state >> 16) % 101;
                bytes[p].append(size, static_cast<char>('a' + c % 26));
                offsets[p].push_back(bytes[p].size());
            }
        }
    }

    std::size_t totalBytes() const {
        std::size_t n = 0;
        for (const std::string& b : bytes)
            n += b.size();
        return n;
    }

    std::expected<std::string, int> exportSpans(const std::vector<chunk::IdSpan>& spans) const {
        std::size_t size = 0;
        for (const chunk::IdSpan& s : spans)
            size += offsets[s.peer][s.counter.end] - offsets[s.peer][s.counter.start];
        std::string out;
        out.resize_and_overwrite(size, [&](char* data, std::size_t) {
            std::size_t at = 0;
            for (const chunk::IdSpan& s : spans) {
                const std::size_t from = offsets[s.peer][s.counter.start];
                const std::size_t length = offsets[s.peer][s.counter.end] - from;
                std::memcpy(data + at, bytes[s.peer].data() + from, length);
                at += length;
            }
            return size;
        });
        return out;
    }

    // Only the size an export would have: what the cutter itself costs.
    struct Sized {
        std::size_t bytes = 0;
        std::size_t size() const { return bytes; }
    };
    std::expected<Sized, int> measureSpans(const std::vector<chunk::IdSpan>& spans) const {
        Sized out;
        for (const chunk::IdSpan& s : spans)
            out.bytes += offsets[s.peer][s.counter.end] - offsets[s.peer][s.counter.start];
        return out;
    }
};

const SyntheticHistory& fiftyMegabyteHistory() {
    static const SyntheticHistory history;
    return history;
}

std::vector<chunk::IdSpan> wholeHistory() {
    std::vector<chunk::IdSpan> spans;
    for (int p = 0; p < SyntheticHistory::peers; ++p)
        spans.push_back({static_cast<std::uint64_t>(p), {0, SyntheticHistory::operationsPerPeer}});
    return spans;
}

void BM_ChunkFiftyMegabyteHistory(benchmark::State& state) {
    const SyntheticHistory& history = fiftyMegabyteHistory();
    const std::vector<chunk::IdSpan> spans = wholeHistory();
    std::size_t pieces = 0;
    for (auto _ : state) {
        auto result =
            chunk::emitPieces(spans, chunk::maxOutgoingUpdateBytes,
                              [&](const std::vector<chunk::IdSpan>& s) { return history.exportSpans(s); });
        if (!result) {
            state.SkipWithError("export failed");
            break;
        }
        pieces = result->size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["history_MB"] = static_cast<double>(history.totalBytes()) / 1e6;
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_ChunkFiftyMegabyteHistory)->Unit(benchmark::kMillisecond);

// The same cut with an exporter that only adds up sizes.
void BM_ChunkFiftyMegabyteHistorySizesOnly(benchmark::State& state) {
    const SyntheticHistory& history = fiftyMegabyteHistory();
    const std::vector<chunk::IdSpan> spans = wholeHistory();
    std::size_t pieces = 0;
    for (auto _ : state) {
        auto result =
            chunk::emitPieces(spans, chunk::maxOutgoingUpdateBytes,
                              [&](const std::vector<chunk::IdSpan>& s) { return history.measureSpans(s); });
        pieces = result ? result->size() : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_ChunkFiftyMegabyteHistorySizesOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
