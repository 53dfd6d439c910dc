// Encodes and decodes the change blocks of the sequential editing traces:
// one peer, one change per transaction, the changes cut into blocks as the
// change store cuts them (by estimated size). Reports MB/s of encoded
// bytes, the encoded size and its ratio to the inserted text.
#include <benchmark/benchmark.h>

#include "kivo-internal/oplog/change_store/block_encode.h"
#include "kivo-internal/oplog/change_store/changes_block.h"
#include "support/editing_trace.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace kivo;

constexpr PeerID kPeer = 7;

struct Blocks {
    SharedArena arena;
    std::vector<Change> changes;
    std::vector<std::vector<Change>> runs; // one per block
    std::vector<std::vector<std::uint8_t>> encoded;
    std::size_t encoded_bytes = 0;
    std::size_t inserted_bytes = 0;
};

// Turns the trace into changes; deletions name the ids of the elements they
// remove, tracked in a plain vector of counters.
Blocks build(const std::string& name) {
    const bench::EditingTrace trace = bench::loadSequentialTrace(name);
    Blocks b;
    const ContainerIdx text = b.arena.register_container(ContainerID::new_root("text", ContainerType::Text));
    std::vector<Counter> ids; // element id counter per position
    Counter counter = 0;
    Frontiers deps;
    Timestamp ts = 1'700'000'000;
    auto insert = [&](Change& c, std::uint64_t pos, const std::string& ins) {
        if (ins.empty()) {
            return;
        }
        auto [slice, range] = b.arena.alloc_str_with_slice(ins);
        const std::uint32_t len = range.second - range.first;
        c.ops.push(Op{
            counter, text,
            InnerContent{InnerListOp{InnerListOp::InsertText{slice, range.first, len, std::uint32_t(pos)}}}});
        std::vector<Counter> fresh(len);
        for (std::uint32_t i = 0; i < len; ++i) {
            fresh[i] = counter + Counter(i);
        }
        ids.insert(ids.begin() + std::ptrdiff_t(pos), fresh.begin(), fresh.end());
        counter += Counter(len);
        b.inserted_bytes += ins.size();
    };
    Change first;
    first.id = ID(kPeer, counter);
    insert(first, 0, trace.start);
    if (!trace.start.empty()) {
        first.lamport = Lamport(first.id.counter);
        first.timestamp = ts;
        deps = Frontiers(ID(kPeer, counter - 1));
        b.changes.push_back(std::move(first));
    }
    for (const auto& txn : trace.txns) {
        Change c;
        c.id = ID(kPeer, counter);
        c.lamport = Lamport(counter);
        c.deps = deps;
        c.timestamp = ++ts;
        for (const bench::TracePatch& p : txn) {
            if (p.del > 0) {
                DeleteSpanWithId span{ID(kPeer, ids[p.pos]),
                                      DeleteSpan{std::int64_t(p.pos), std::int64_t(p.del)}};
                c.ops.push(Op{counter, text, InnerContent{InnerListOp{InnerListOp::Delete{span}}}});
                ids.erase(ids.begin() + std::ptrdiff_t(p.pos), ids.begin() + std::ptrdiff_t(p.pos + p.del));
                counter += Counter(p.del);
            }
            insert(c, p.pos, p.ins);
        }
        if (c.ops.empty()) {
            continue;
        }
        deps = Frontiers(ID(kPeer, counter - 1));
        b.changes.push_back(std::move(c));
    }
    // Blocks of at most the store's size limit.
    std::size_t size = 0;
    for (const Change& c : b.changes) {
        const std::size_t s = estimate_change_size(c);
        if (b.runs.empty() || size + s > BLOCK_SIZE_LIMIT) {
            b.runs.emplace_back();
            size = 0;
        }
        b.runs.back().push_back(c);
        size += s;
    }
    for (const auto& run : b.runs) {
        b.encoded.push_back(block_encode::encode_block(run, b.arena));
        b.encoded_bytes += b.encoded.back().size();
    }
    return b;
}

const Blocks& blocks(const std::string& name) {
    static std::map<std::string, Blocks> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        it = cache.emplace(name, build(name)).first;
    }
    return it->second;
}

void report(benchmark::State& state, const Blocks& b) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.encoded_bytes));
    state.counters["changes"] = double(b.changes.size());
    state.counters["blocks"] = double(b.runs.size());
    state.counters["encoded_bytes"] = double(b.encoded_bytes);
    state.counters["inserted_bytes"] = double(b.inserted_bytes);
    state.counters["ratio_to_text"] = double(b.encoded_bytes) / double(b.inserted_bytes);
}

void BM_EncodeBlocks(benchmark::State& state, const std::string& name) {
    const Blocks& b = blocks(name);
    for (auto _ : state) {
        for (const auto& run : b.runs) {
            auto bytes = block_encode::encode_block(run, b.arena);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    report(state, b);
}

void BM_DecodeBlocks(benchmark::State& state, const std::string& name) {
    const Blocks& b = blocks(name);
    {
        SharedArena check;
        std::size_t n = 0;
        for (const auto& bytes : b.encoded) {
            auto changes = block_encode::decode_block(bytes, check);
            if (!changes) {
                state.SkipWithError("a block does not decode");
                return;
            }
            n += changes->size();
        }
        if (n != b.changes.size()) {
            state.SkipWithError("decoded change count differs");
            return;
        }
    }
    for (auto _ : state) {
        SharedArena arena;
        for (const auto& bytes : b.encoded) {
            auto changes = block_encode::decode_block(bytes, arena);
            benchmark::DoNotOptimize(changes->data());
        }
    }
    report(state, b);
}

BENCHMARK_CAPTURE(BM_EncodeBlocks, automerge_paper, std::string("automerge-paper.json.gz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBlocks, automerge_paper, std::string("automerge-paper.json.gz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeBlocks, seph_blog1, std::string("seph-blog1.json.gz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBlocks, seph_blog1, std::string("seph-blog1.json.gz"))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
