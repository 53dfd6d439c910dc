// The generic B-tree beside std::vector: push, insertion at a position,
// position queries and range drains at 10^4, 10^5 and 10^6 elements.
// Times are per operation (the "per_op" counter).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"

namespace {

using namespace kivo::btree;

// One list item per leaf: the shape of the list states.
struct Item {
    uint64_t value = 0;
    uint64_t rle_len() const { return 1; }
    Item split(uint64_t) { return *this; }
    Item _slice(uint64_t, uint64_t) const { return *this; }
    bool can_merge(const Item&) const { return false; }
    void merge_right(const Item&) {}
    void merge_left(const Item&) {}
};

struct ItemTrait {
    using Elem = Item;
    using Cache = uint64_t;
    using CacheDiff = int64_t;
    static CacheDiff calc_cache_internal(Cache& c, std::span<const Child<ItemTrait>> children) {
        Cache s = 0;
        for (const auto& ch : children)
            s += ch.cache;
        CacheDiff d = int64_t(s) - int64_t(c);
        c = s;
        return d;
    }
    static Cache get_elem_cache(const Elem&) { return 1; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return int64_t(a) - int64_t(b); }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) { c = uint64_t(int64_t(c) + d); }
    static void merge_cache_diff(CacheDiff& a, const CacheDiff& b) { a += b; }
    static uint64_t cache_len(const Cache& c) { return c; }
};

using Tree = BTree<ItemTrait>;
using Finder = LenFinder<ItemTrait>;

Tree build(size_t n) {
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i)
        items[i].value = i;
    return Tree::build_from_elements(std::move(items));
}

void per_op(benchmark::State& state, size_t ops_per_iteration) {
    state.counters["per_op"] =
        benchmark::Counter(double(ops_per_iteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BTreePush(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    for (auto _ : state) {
        Tree t;
        for (size_t i = 0; i < n; ++i)
            t.push(Item{i});
        benchmark::DoNotOptimize(t.root_cache());
    }
    per_op(state, n);
}

void BM_VectorPush(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    for (auto _ : state) {
        std::vector<Item> v;
        for (size_t i = 0; i < n; ++i)
            v.push_back(Item{i});
        benchmark::DoNotOptimize(v.data());
    }
    per_op(state, n);
}

constexpr size_t kBatch = 256;

void BM_BTreeInsertAtPosition(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    Tree t = build(n);
    std::mt19937_64 rng(1);
    // Warm up: the first splits after a bulk build grow the node arena once.
    for (size_t i = 0; i < 4 * kBatch; ++i, ++n)
        t.insert_by_query_result<Finder>(rng() % (n + 1), Item{i});
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) {
            uint64_t p = rng() % (n + 1);
            t.insert_by_query_result<Finder>(p, Item{p});
            ++n;
        }
    }
    per_op(state, kBatch);
}

void BM_VectorInsertAtPosition(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<Item> v(n);
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) {
            uint64_t p = rng() % (v.size() + 1);
            v.insert(v.begin() + long(p), Item{p});
        }
    }
    per_op(state, kBatch);
}

void BM_BTreeQuery(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    Tree t = build(n);
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) {
            auto r = t.query<Finder>(rng() % n).first;
            benchmark::DoNotOptimize(t.get_elem(r->cursor.leaf).value);
        }
    }
    per_op(state, kBatch);
}

void BM_VectorIndex(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<Item> v(n);
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(v[rng() % n].value);
    }
    per_op(state, kBatch);
}

constexpr uint64_t kDrainLen = 64;

// Drains a run of 64 elements at a random place; the refill is not timed.
void BM_BTreeDrain(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    Tree t = build(n);
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        uint64_t p = rng() % (n - kDrainLen);
        auto a = t.query<Finder>(p).first;
        auto b = t.query<Finder>(p + kDrainLen).first;
        {
            auto d = t.drain(a, b);
            while (auto e = d.next())
                benchmark::DoNotOptimize(e->value);
        }
        state.PauseTiming();
        std::vector<Item> refill(kDrainLen);
        t.insert_many_by_cursor(t.query<Finder>(p).first->cursor, std::move(refill));
        state.ResumeTiming();
    }
    per_op(state, kDrainLen);
}

void BM_VectorErase(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<Item> v(n);
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        uint64_t p = rng() % (n - kDrainLen);
        v.erase(v.begin() + long(p), v.begin() + long(p + kDrainLen));
        state.PauseTiming();
        v.insert(v.begin() + long(p), kDrainLen, Item{});
        state.ResumeTiming();
    }
    per_op(state, kDrainLen);
}

#define SIZES RangeMultiplier(10)->Range(10000, 1000000)

BENCHMARK(BM_BTreePush)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPush)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BTreeInsertAtPosition)->SIZES;
BENCHMARK(BM_VectorInsertAtPosition)->SIZES;
BENCHMARK(BM_BTreeQuery)->SIZES;
BENCHMARK(BM_VectorIndex)->SIZES;
BENCHMARK(BM_BTreeDrain)->SIZES;
BENCHMARK(BM_VectorErase)->SIZES;

} // namespace

BENCHMARK_MAIN();
