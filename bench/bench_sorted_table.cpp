// Writing and reading a sorted table of 10^5 and 10^6 keys with the engine's
// table writer and reader, beside LevelDB's own table builder and reader on
// the same keys and values (LevelDB is the comparison floor, not an engine
// dependency). Reported: MB/s of key and value bytes, the table's bytes and
// its ratio to the raw bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kivo-kv-store/sstable.h"
#include "kivo-kv-store/sstable_iter.h"

#ifdef VORN_HAVE_LEVELDB
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/table.h>
#include <leveldb/table_builder.h>
#endif

namespace {

using kivo::CompressionType;
using kivo::SsTable;
using kivo::SsTableWriter;

struct Data {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    size_t raw_bytes = 0;
};

// Keys share long prefixes, as store keys do; values are half repetitive.
const Data& data(size_t n) {
    static std::map<size_t, Data> cache;
    auto it = cache.find(n);
    if (it != cache.end()) {
        return it->second;
    }
    Data d;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < n; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "user:%012zu", i);
        std::string value(48, ' ');
        for (size_t j = 0; j < value.size(); ++j) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            value[j] = j < 24 ? static_cast<char>('a' + (i + j) % 8) : static_cast<char>(x);
        }
        d.raw_bytes += std::string_view(key).size() + value.size();
        d.keys.emplace_back(key);
        d.values.push_back(std::move(value));
    }
    return cache.emplace(n, std::move(d)).first->second;
}

SsTable write_kivo(const Data& d) {
    SsTableWriter w(4096, CompressionType::LZ4, false);
    for (size_t i = 0; i < d.keys.size(); ++i) {
        w.add_entry(kivo::as_bytes(d.keys[i]), kivo::as_bytes(d.values[i]));
    }
    return std::move(w).finish();
}

void report(benchmark::State& state, const Data& d, size_t table_bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.raw_bytes));
    state.counters["table_bytes"] = static_cast<double>(table_bytes);
    state.counters["ratio"] = static_cast<double>(table_bytes) / static_cast<double>(d.raw_bytes);
}

void BM_KivoWrite(benchmark::State& state) {
    const Data& d = data(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        SsTable t = write_kivo(d);
        bytes = t.data_len();
        benchmark::DoNotOptimize(bytes);
    }
    report(state, d, bytes);
}

void BM_KivoRead(benchmark::State& state) {
    const Data& d = data(static_cast<size_t>(state.range(0)));
    const kivo::SharedBytes bytes = write_kivo(d).export_all();
    for (auto _ : state) {
        auto table = SsTable::import_all(bytes, true);
        auto it = table->iter();
        size_t n = 0;
        while (auto e = it.next_entry()) {
            n += e->second.size();
        }
        benchmark::DoNotOptimize(n);
    }
    report(state, d, bytes.size());
}

#ifdef VORN_HAVE_LEVELDB
class StringFile final : public leveldb::WritableFile {
public:
    leveldb::Status Append(const leveldb::Slice& data) override {
        out.append(data.data(), data.size());
        return leveldb::Status::OK();
    }
    leveldb::Status Close() override { return leveldb::Status::OK(); }
    leveldb::Status Flush() override { return leveldb::Status::OK(); }
    leveldb::Status Sync() override { return leveldb::Status::OK(); }
    std::string out;
};

class StringSource final : public leveldb::RandomAccessFile {
public:
    explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
    leveldb::Status Read(uint64_t offset, size_t n, leveldb::Slice* result, char*) const override {
        if (offset > bytes_.size()) {
            return leveldb::Status::IOError("read past the end");
        }
        *result = leveldb::Slice(bytes_.data() + offset, std::min(n, bytes_.size() - offset));
        return leveldb::Status::OK();
    }

private:
    const std::string& bytes_;
};

leveldb::Options leveldb_options() {
    leveldb::Options options;
    options.block_size = 4096;
    return options;
}

std::string write_leveldb(const Data& d) {
    StringFile file;
    leveldb::TableBuilder builder(leveldb_options(), &file);
    for (size_t i = 0; i < d.keys.size(); ++i) {
        builder.Add(d.keys[i], d.values[i]);
    }
    if (!builder.Finish().ok()) {
        std::abort();
    }
    return std::move(file.out);
}

void BM_LevelDbWrite(benchmark::State& state) {
    const Data& d = data(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = write_leveldb(d).size();
        benchmark::DoNotOptimize(bytes);
    }
    report(state, d, bytes);
}

void BM_LevelDbRead(benchmark::State& state) {
    const Data& d = data(static_cast<size_t>(state.range(0)));
    const std::string bytes = write_leveldb(d);
    for (auto _ : state) {
        StringSource source(bytes);
        leveldb::Table* raw = nullptr;
        if (!leveldb::Table::Open(leveldb_options(), &source, bytes.size(), &raw).ok()) {
            std::abort();
        }
        std::unique_ptr<leveldb::Table> table(raw);
        std::unique_ptr<leveldb::Iterator> it(table->NewIterator(leveldb::ReadOptions()));
        size_t n = 0;
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            n += it->value().size();
        }
        benchmark::DoNotOptimize(n);
    }
    report(state, d, bytes.size());
}

BENCHMARK(BM_LevelDbWrite)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDbRead)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_KivoWrite)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KivoRead)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
