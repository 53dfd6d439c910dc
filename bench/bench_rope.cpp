// Replays the sequential editing traces into the gap-buffer rope beside a
// plain std::string replay, the floor. Reports ns per patch ("per_op") and
// the rope's time relative to the floor ("ratio_to_floor").
//
// Trace format (gzip JSON): {startContent, endContent, txns: [{patches:
// [[pos, del, ins], ...]}]}, positions in Unicode code points. The patches
// are converted once, untimed, to byte positions of the UTF-8 text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kivo-btree/rope.h"
#include "support/editing_trace.h"

namespace {

struct Patch {
    uint64_t pos; // bytes
    uint64_t del; // bytes
    std::string ins;
};

struct Trace {
    std::string start;
    std::string end;
    std::vector<Patch> patches;
};

size_t utf8_len(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Code point positions to byte positions: the few multi-byte characters of
// the document are tracked by code point position with their extra bytes.
Trace load(const std::string& name) {
    const bench::EditingTrace source = bench::loadSequentialTrace(name);
    Trace t;
    t.start = source.start;
    t.end = source.end;
    std::map<uint64_t, uint64_t> extra; // code point position -> extra bytes
    auto add_text = [&](uint64_t at, const std::string& s) {
        uint64_t cp = at;
        for (size_t i = 0; i < s.size(); i += utf8_len(uint8_t(s[i])), ++cp)
            if (utf8_len(uint8_t(s[i])) > 1)
                extra[cp] = utf8_len(uint8_t(s[i])) - 1;
    };
    auto byte_pos = [&](uint64_t cp) {
        uint64_t b = cp;
        for (auto it = extra.begin(); it != extra.end() && it->first < cp; ++it)
            b += it->second;
        return b;
    };
    add_text(0, t.start);
    for (const auto& txn : source.txns) {
        for (const bench::TracePatch& p : txn) {
            uint64_t pos = p.pos, del = p.del;
            std::string ins = p.ins;
            uint64_t b = byte_pos(pos), bdel = byte_pos(pos + del) - b;
            std::map<uint64_t, uint64_t> next;
            for (auto [k, v] : extra)
                if (k < pos)
                    next[k] = v;
                else if (k >= pos + del)
                    next[k - del] = v;
            extra = std::move(next);
            uint64_t ins_cps = 0;
            for (size_t i = 0; i < ins.size(); i += utf8_len(uint8_t(ins[i])))
                ++ins_cps;
            if (ins_cps) {
                std::map<uint64_t, uint64_t> shifted;
                for (auto [k, v] : extra)
                    shifted[k >= pos ? k + ins_cps : k] = v;
                extra = std::move(shifted);
                add_text(pos, ins);
            }
            t.patches.push_back(Patch{b, bdel, std::move(ins)});
        }
    }
    return t;
}

const Trace& trace(const std::string& name) {
    static std::map<std::string, Trace> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, load(name)).first;
    return it->second;
}

std::string replay_string(const Trace& t) {
    std::string doc = t.start;
    for (const Patch& p : t.patches) {
        if (p.del)
            doc.erase(p.pos, p.del);
        if (!p.ins.empty())
            doc.insert(p.pos, p.ins);
    }
    return doc;
}

void replay_rope(const Trace& t, kivo::btree::Rope& rope) {
    rope.insert(0, t.start);
    for (const Patch& p : t.patches) {
        if (p.del)
            rope.delete_range(p.pos, p.pos + p.del);
        if (!p.ins.empty())
            rope.insert(p.pos, p.ins);
    }
}

// Best of three untimed std::string replays, in nanoseconds.
double floor_ns(const std::string& name) {
    static std::map<std::string, double> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    const Trace& t = trace(name);
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        auto s = std::chrono::steady_clock::now();
        std::string doc = replay_string(t);
        benchmark::DoNotOptimize(doc.data());
        best = std::min(best, double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - s).count()));
    }
    return cache[name] = best;
}

void per_op(benchmark::State& state, size_t ops) {
    state.counters["per_op"] = benchmark::Counter(double(ops), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void BM_StringReplay(benchmark::State& state, const std::string& name) {
    const Trace& t = trace(name);
    if (replay_string(t) != t.end) {
        state.SkipWithError("string replay does not reach endContent");
        return;
    }
    for (auto _ : state) {
        std::string doc = replay_string(t);
        benchmark::DoNotOptimize(doc.data());
    }
    per_op(state, t.patches.size());
}

void BM_RopeReplay(benchmark::State& state, const std::string& name) {
    const Trace& t = trace(name);
    {
        kivo::btree::Rope check;
        replay_rope(t, check);
        if (check.to_string() != t.end) {
            state.SkipWithError("rope replay does not reach endContent");
            return;
        }
    }
    double floor = floor_ns(name);
    double total = 0;
    for (auto _ : state) {
        auto s = std::chrono::steady_clock::now();
        kivo::btree::Rope rope;
        replay_rope(t, rope);
        benchmark::DoNotOptimize(rope.len());
        total += double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - s).count());
    }
    per_op(state, t.patches.size());
    state.counters["ratio_to_floor"] = total / double(state.iterations()) / floor;
}

BENCHMARK_CAPTURE(BM_StringReplay, automerge_paper, std::string("automerge-paper.json.gz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RopeReplay, automerge_paper, std::string("automerge-paper.json.gz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StringReplay, seph_blog1, std::string("seph-blog1.json.gz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RopeReplay, seph_blog1, std::string("seph-blog1.json.gz"))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
