// JSONPath queries over a document with one root map of 10^5 entries
// (integers 0 .. 10^5 - 1 under the keys "k0" .. "k99999").
//
// Rows: Descendants runs $..* (every entry, plus the map itself);
// Filter runs $.m[?@ >= 50000] (half of the entries). Each iteration parses
// the query anew, as every caller does. Goal: each query well under the
// time a caller can wait on the GUI thread for 10^5 entries (reported in ms).
#include <benchmark/benchmark.h>

#include <string>

#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/kivo_doc.h"

namespace {

using namespace kivo;

constexpr std::int64_t kEntries = 100000;

const KivoDoc& jsonpath_bench_doc() {
    static const KivoDoc doc = [] {
        KivoDoc d;
        d.start_auto_commit();
        const MapHandler m{BasicHandler::new_in(ContainerID::new_root("m", ContainerType::Map), d)};
        for (std::int64_t i = 0; i < kEntries; ++i) {
            if (!m.insert("k" + std::to_string(i), KivoValue(i))) {
                std::abort();
            }
        }
        d.commit();
        return d;
    }();
    return doc;
}

void run_query(benchmark::State& state, const char* query, std::size_t expected) {
    const KivoDoc& doc = jsonpath_bench_doc();
    for (auto _ : state) {
        auto r = doc.jsonpath(query);
        if (!r || r->size() != expected) {
            state.SkipWithError("unexpected result");
            return;
        }
        benchmark::DoNotOptimize(r->data());
    }
}

void BM_JsonPathDescendants(benchmark::State& state) {
    run_query(state, "$..*", kEntries + 1);
}
void BM_JsonPathFilter(benchmark::State& state) {
    run_query(state, "$.m[?@ >= 50000]", kEntries / 2);
}

BENCHMARK(BM_JsonPathDescendants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonPathFilter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
