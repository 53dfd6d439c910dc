// Replays the sequential editing traces into the text container state and
// into the rich-text rope alone, beside a plain std::u32string replay (the
// floor; trace positions count code points, as both states do). Reports ns
// per patch ("per_op"), the ratio to the floor ("ratio_to_floor") and the
// heap the finished state holds ("bytes").
//
// The update diff runs the whole-text update between trace snapshots 1,000
// transactions apart (character diff, and line diff) on a text state;
// "per_op" is per update, the state's set-up untimed.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "kivo-internal/handler/text_update.h"
#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/richtext_state.h"
#include "kivo-internal/utils/string_slice.h"
#include "support/editing_trace.h"

namespace {

using namespace kivo;

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    for (std::uint32_t c : text_update::to_scalars(s)) {
        out.push_back(char32_t(c));
    }
    return out;
}

std::string to_utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        utf8::append_char(out, c);
    }
    return out;
}

struct Patch {
    std::uint32_t pos;
    std::uint32_t del;
    std::string ins;
    std::uint32_t ins_chars;
};

struct Trace {
    std::string start;
    std::string end;
    std::vector<Patch> patches;
    std::vector<std::string> snapshots; // the text every 1,000 transactions
};

const Trace& trace(const std::string& name) {
    static std::map<std::string, Trace> cache;
    auto it = cache.find(name);
    if (it != cache.end()) {
        return it->second;
    }
    const bench::EditingTrace source = bench::loadSequentialTrace(name);
    Trace t;
    t.start = source.start;
    t.end = source.end;
    std::u32string doc = to_u32(source.start);
    t.snapshots.push_back(source.start);
    for (std::size_t i = 0; i < source.txns.size(); ++i) {
        for (const bench::TracePatch& p : source.txns[i]) {
            const std::u32string ins = to_u32(p.ins);
            t.patches.push_back(
                Patch{std::uint32_t(p.pos), std::uint32_t(p.del), p.ins, std::uint32_t(ins.size())});
            doc.erase(p.pos, p.del);
            doc.insert(p.pos, ins);
        }
        if ((i + 1) % 1000 == 0) {
            t.snapshots.push_back(to_utf8(doc));
        }
    }
    return cache.emplace(name, std::move(t)).first->second;
}

std::u32string replay_string(const Trace& t) {
    std::u32string doc = to_u32(t.start);
    for (const Patch& p : t.patches) {
        if (p.del) {
            doc.erase(p.pos, p.del);
        }
        if (!p.ins.empty()) {
            doc.insert(p.pos, to_u32(p.ins));
        }
    }
    return doc;
}

double floor_ns(const Trace& t) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        auto s = std::chrono::steady_clock::now();
        std::u32string doc = replay_string(t);
        benchmark::DoNotOptimize(doc.data());
        best = std::min(best, double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - s).count()));
    }
    return best;
}

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

const ContainerIdx kIdx = ContainerIdx::from_raw((2u << 27) | 1);

// The text state fed with local ops as a document would: text appended to
// the shared buffer, one op per insertion or deletion.
struct StateReplay {
    AppendOnlyBytes buffer;
    state::RichtextState state{kIdx,
                               std::make_shared<StyleConfigMap>(StyleConfigMap::default_rich_text_config())};
    Counter counter = 0;

    void apply(InnerListOp content, std::size_t atoms) {
        RawOp raw;
        raw.id = ID(1, counter);
        raw.lamport = Lamport(counter);
        raw.container = kIdx;
        Op op;
        op.counter = counter;
        op.container = kIdx;
        op.content = InnerContent{std::move(content)};
        (void)state.apply_local_op(raw, op);
        counter += Counter(atoms);
    }
    void insert(std::uint32_t pos, std::string_view text, std::uint32_t chars) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(text);
        apply(InnerListOp::InsertText{buffer.slice(start, std::uint32_t(buffer.size())), 0, chars, pos},
              chars);
    }
    void erase(std::uint32_t pos, std::uint32_t len) {
        apply(
            InnerListOp::Delete{DeleteSpanWithId{ID(1, 0), DeleteSpan{std::int64_t(pos), std::int64_t(len)}}},
            len);
    }
    void run(const Trace& t) {
        insert(0, t.start, std::uint32_t(to_u32(t.start).size()));
        for (const Patch& p : t.patches) {
            if (p.del) {
                erase(p.pos, p.del);
            }
            if (!p.ins.empty()) {
                insert(p.pos, p.ins, p.ins_chars);
            }
        }
    }
};

struct RopeReplay {
    AppendOnlyBytes buffer;
    RichtextState rope;
    Counter counter = 0;

    void insert(std::uint32_t pos, std::string_view text, std::uint32_t chars) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(text);
        (void)rope.insert_text_at_entity(pos, buffer.slice(start, std::uint32_t(buffer.size())),
                                         IdFull(1, counter, Lamport(counter)));
        counter += Counter(chars);
    }
    void run(const Trace& t) {
        insert(0, t.start, std::uint32_t(to_u32(t.start).size()));
        for (const Patch& p : t.patches) {
            if (p.del) {
                (void)rope.drain_by_entity_index(p.pos, p.del);
                counter += Counter(p.del);
            }
            if (!p.ins.empty()) {
                insert(p.pos, p.ins, p.ins_chars);
            }
        }
    }
};

void per_op(benchmark::State& state, std::size_t ops) {
    state.counters["per_op"] = benchmark::Counter(double(ops), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void BM_StringReplay(benchmark::State& state, const std::string& name) {
    const Trace& t = trace(name);
    if (replay_string(t) != to_u32(t.end)) {
        state.SkipWithError("string replay does not reach endContent");
        return;
    }
    for (auto _ : state) {
        std::u32string doc = replay_string(t);
        benchmark::DoNotOptimize(doc.data());
    }
    per_op(state, t.patches.size());
}

template <class Replay>
void BM_Replay(benchmark::State& state, const std::string& name) {
    const Trace& t = trace(name);
    std::size_t bytes = 0;
    {
        const std::size_t before = heap_in_use();
        auto check = std::make_unique<Replay>();
        check->run(t);
        bytes = heap_in_use() - before;
        std::string text;
        if constexpr (requires { check->state; }) {
            text = std::string(check->state.get_value().as_string()->as_str());
        } else {
            text = check->rope.to_string();
        }
        if (text != t.end) {
            state.SkipWithError("replay does not reach endContent");
            return;
        }
    }
    const double floor = floor_ns(t);
    double total = 0;
    for (auto _ : state) {
        auto s = std::chrono::steady_clock::now();
        auto replay = std::make_unique<Replay>();
        replay->run(t);
        benchmark::DoNotOptimize(replay.get());
        total += double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - s).count());
    }
    per_op(state, t.patches.size());
    state.counters["ratio_to_floor"] = total / double(state.iterations()) / floor;
    state.counters["bytes"] = double(bytes);
}

void BM_TextStateReplay(benchmark::State& state, const std::string& name) {
    BM_Replay<StateReplay>(state, name);
}
void BM_RichtextRopeReplay(benchmark::State& state, const std::string& name) {
    BM_Replay<RopeReplay>(state, name);
}

// The update diff edits a text state through local ops.
class StateTarget final : public TextUpdateTarget {
public:
    explicit StateTarget(std::string_view s) { replay.insert(0, s, std::uint32_t(to_u32(s).size())); }
    std::string to_string() const override {
        return std::string(replay.state.get_value().as_string()->as_str());
    }
    std::expected<void, KivoError> insert(std::size_t pos, std::string_view s, PosType) override {
        replay.insert(std::uint32_t(pos), s, std::uint32_t(to_u32(s).size()));
        return {};
    }
    std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len, PosType) override {
        replay.erase(std::uint32_t(pos), std::uint32_t(len));
        return {};
    }
    mutable StateReplay replay; // reading the text may build the rope
};

void BM_UpdateDiff(benchmark::State& state, const std::string& name, bool by_line) {
    const Trace& t = trace(name);
    if (t.snapshots.size() < 2) {
        state.SkipWithError("trace shorter than 1,000 transactions");
        return;
    }
    const diff::UpdateOptions options{std::nullopt, true};
    for (std::size_t i = 0; i + 1 < t.snapshots.size(); ++i) {
        StateTarget target(t.snapshots[i]);
        auto r = by_line ? update_by_line(target, t.snapshots[i + 1], options)
                         : update(target, t.snapshots[i + 1], options);
        if (!r || target.to_string() != t.snapshots[i + 1]) {
            state.SkipWithError("update does not reach the next snapshot");
            return;
        }
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < t.snapshots.size(); ++i) {
            state.PauseTiming();
            StateTarget target(t.snapshots[i]);
            state.ResumeTiming();
            auto r = by_line ? update_by_line(target, t.snapshots[i + 1], options)
                             : update(target, t.snapshots[i + 1], options);
            benchmark::DoNotOptimize(r);
        }
    }
    per_op(state, t.snapshots.size() - 1);
}

#define TRACE_BENCHES(id, file)                                                                              \
    BENCHMARK_CAPTURE(BM_StringReplay, id, std::string(file))->Unit(benchmark::kMillisecond);                \
    BENCHMARK_CAPTURE(BM_TextStateReplay, id, std::string(file))->Unit(benchmark::kMillisecond);             \
    BENCHMARK_CAPTURE(BM_RichtextRopeReplay, id, std::string(file))->Unit(benchmark::kMillisecond);          \
    BENCHMARK_CAPTURE(BM_UpdateDiff, chars_##id, std::string(file), false)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_UpdateDiff, lines_##id, std::string(file), true)->Unit(benchmark::kMillisecond);

TRACE_BENCHES(automerge_paper, "automerge-paper.json.gz")
TRACE_BENCHES(seph_blog1, "seph-blog1.json.gz")

} // namespace

BENCHMARK_MAIN();
