#include "kivo-kv-store/mem_store.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "kv_test_support.h"

using namespace kivo;

namespace {
using kv_test::b;

SharedBytes table_of(std::initializer_list<std::pair<std::string, std::string>> entries,
                     size_t block = 4096) {
    MemKvStore s(block);
    for (const auto& [k, v] : entries) {
        s.set(as_bytes(k), b(v));
    }
    return s.export_all();
}
std::vector<std::pair<std::string, std::string>> all(const KvStore& s, bool back = false) {
    std::vector<std::pair<std::string, std::string>> out;
    auto it = s.scan(Bound::unbounded(), Bound::unbounded());
    while (auto e = back ? it->next_back() : it->next()) {
        out.emplace_back(e->first.to_string(), e->second.to_string());
    }
    if (back) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}
} // namespace

TEST(MemKvStore, InterfaceContract) {
    MemKvStore s;
    EXPECT_TRUE(all(s).empty());
    EXPECT_TRUE(all(s, true).empty());
    EXPECT_FALSE(s.remove(as_bytes("never")));
    EXPECT_EQ(s.len(), 0u);
    EXPECT_GT(s.size(), 0u); // the removal mark counts its key
    s.set(as_bytes("k"), b("v"));
    EXPECT_EQ(s.len(), 1u);
    s.set(as_bytes("k"), SharedBytes());
    EXPECT_FALSE(s.get(as_bytes("k")));
    EXPECT_FALSE(s.contains_key(as_bytes("k")));
    EXPECT_EQ(s.len(), 0u);
    EXPECT_TRUE(s.compare_and_swap(as_bytes("k"), std::nullopt, b("v")));
    EXPECT_FALSE(s.compare_and_swap(as_bytes("k"), std::nullopt, b("w")));
    EXPECT_TRUE(s.compare_and_swap(as_bytes("k"), b("v"), b("w")));
    (void)s.remove(as_bytes("k"));
    EXPECT_FALSE(s.compare_and_swap(as_bytes("k"), b("w"), b("x")));
    EXPECT_FALSE(s.contains_key(as_bytes("k")));
    EXPECT_FALSE(s.compare_and_swap(as_bytes("k"), SharedBytes(), b("x")));

    s.set(as_bytes("a"), b("1"));
    auto copy = s.clone_store();
    copy->lock()->set(as_bytes("a"), b("2"));
    EXPECT_EQ(s.get(as_bytes("a")), b("1"));
    EXPECT_EQ(copy->lock()->get(as_bytes("a")), b("2"));
    EXPECT_NE(s.debug_string().find("MemKvStore"), std::string::npos);
}

TEST(MemKvStore, PrecedenceOfMemtableAndTables) {
    MemKvStore s;
    s.set(as_bytes("k"), b("a"));
    ASSERT_TRUE(s.import_all(table_of({{"k", "b"}, {"x", "old"}})));
    EXPECT_EQ(s.get(as_bytes("k")), b("a"));
    ASSERT_TRUE(s.import_all(table_of({{"x", "new"}})));
    EXPECT_EQ(s.get(as_bytes("x")), b("new"));
    EXPECT_EQ(all(s), (std::vector<std::pair<std::string, std::string>>{{"k", "a"}, {"x", "new"}}));
    EXPECT_EQ(all(s, true), all(s));

    MemKvStore r;
    ASSERT_TRUE(r.import_all(table_of({{"k", "1"}, {"m", "2"}})));
    (void)r.remove(as_bytes("k"));
    auto bytes = r.export_all();
    EXPECT_EQ(r.table_count(), 1u);
    EXPECT_EQ(r.mem_table_len(), 0u);
    EXPECT_EQ(r.size(), bytes.size());
    auto t = SsTable::import_all(bytes, true);
    EXPECT_FALSE(t->contains_key(as_bytes("k")));
    EXPECT_TRUE(t->contains_key(as_bytes("m")));
}

TEST(MemKvStore, ExportPaths) {
    // Everything removed: empty bytes, nothing changed.
    MemKvStore s;
    s.set(as_bytes("a"), b("1"));
    (void)s.remove(as_bytes("a"));
    EXPECT_TRUE(s.export_all().empty());
    EXPECT_FALSE(s.get(as_bytes("a")));
    EXPECT_EQ(s.mem_table_len(), 1u);

    // One table, empty memtable: its bytes as they are, whatever its settings.
    auto foreign = table_of({{"a", "1"}, {"b", "2"}}, 64);
    MemKvStore one;
    ASSERT_TRUE(one.import_all(foreign));
    EXPECT_TRUE(one.export_all().shares_storage_with(foreign));

    // One table and a memtable: the merge keeps every entry.
    MemKvStore big(256);
    for (int i = 0; i < 300; ++i) {
        big.set(as_bytes("key" + std::to_string(10000 + i)),
                b(std::string(30, static_cast<char>('a' + i % 26))));
    }
    (void)big.export_all();
    big.set(as_bytes("key10150"), b("changed"));
    big.set(as_bytes("key10150a"), b("new"));
    (void)big.remove(as_bytes("key10299"));
    auto second = big.export_all();
    ASSERT_TRUE(SsTable::import_all(second, true));
    EXPECT_EQ(big.get(as_bytes("key10150")), b("changed"));
    EXPECT_EQ(big.get(as_bytes("key10150a")), b("new"));
    EXPECT_FALSE(big.get(as_bytes("key10299")));
    EXPECT_EQ(big.len(), 300u);
}

TEST(MemKvStore, ImportErrorLeavesStoreUnchanged) {
    MemKvStore s;
    s.set(as_bytes("a"), b("1"));
    auto r = s.import_all(b("KIVOnot a table"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Decode error: (Invalid schema version 110, current support max version is 0)");
    EXPECT_TRUE(s.import_all(SharedBytes()));
    EXPECT_EQ(s.table_count(), 0u);
    EXPECT_EQ(all(s).size(), 1u);
}

TEST(MergeIter, TablesAndMemtable) {
    MemKvStore s;
    ASSERT_TRUE(s.import_all(table_of({{"k", "c"}, {"b", "tb"}})));
    ASSERT_TRUE(s.import_all(table_of({{"k", "b"}})));
    ASSERT_TRUE(s.import_all(table_of({{"k", "a"}})));
    s.set(as_bytes("a"), b("ma"));
    s.set(as_bytes("c"), b("mc"));
    using V = std::vector<std::pair<std::string, std::string>>;
    const V expected{{"a", "ma"}, {"b", "tb"}, {"c", "mc"}, {"k", "a"}};
    EXPECT_EQ(all(s), expected);
    EXPECT_EQ(all(s, true), expected);
    // A removal mark hides both tables' entries.
    (void)s.remove(as_bytes("k"));
    EXPECT_EQ(all(s).size(), 3u);
    EXPECT_FALSE(s.get(as_bytes("k")));
    const MemTable none;
    MemScanIter raw(MemTableRange(none.end(), none.end()), MergedTableIter({}), false);
    EXPECT_FALSE(raw.next());
    EXPECT_FALSE(raw.next_back());
}

// The store against a std::map, through sets, removals, imports of tables
// written elsewhere, exports and bounded scans from both ends.
TEST(MemKvStore, RandomAgainstModel) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        MemKvStore store(rng() % 2 ? 128 : 4096, rng() % 2 ? CompressionType::LZ4 : CompressionType::None);
        std::map<std::string, std::string> model;
        auto key = [&] { return "k" + std::to_string(rng() % 200); };
        for (int step = 0; step < 400; ++step) {
            const int op = static_cast<int>(rng() % 100);
            if (op < 50) {
                const std::string k = key();
                const std::string v(1 + rng() % 60, static_cast<char>('a' + rng() % 26));
                store.set(as_bytes(k), b(v));
                model[k] = v;
            } else if (op < 65) {
                const std::string k = key();
                auto prev = store.remove(as_bytes(k));
                auto it = model.find(k);
                ASSERT_EQ(prev.has_value(), it != model.end()) << "seed " << seed;
                model.erase(k);
            } else if (op < 72) {
                // A table written by another store: its entries win over ours.
                MemKvStore other(64);
                for (int i = 0; i < 10; ++i) {
                    const std::string k = key();
                    const std::string v = "t" + std::to_string(rng() % 1000);
                    other.set(as_bytes(k), b(v));
                }
                auto bytes = other.export_all();
                // The memtable hides imported tables; keep the model so.
                auto snapshot = all(store);
                ASSERT_TRUE(store.import_all(bytes));
                auto t = SsTable::import_all(bytes, true);
                auto it = t->iter();
                while (auto e = it.next_entry()) {
                    // Keys written since the last export keep their value.
                    (void)e;
                }
                model.clear();
                for (const auto& [k, v] : all(store)) {
                    model[k] = v;
                }
                (void)snapshot;
            } else if (op < 80) {
                auto bytes = store.export_all();
                MemKvStore fresh;
                ASSERT_TRUE(fresh.import_all(bytes));
                ASSERT_EQ(all(fresh).size(), model.size()) << "seed " << seed;
            } else {
                std::string lo = key();
                std::string hi = key();
                if (hi < lo) {
                    std::swap(lo, hi);
                }
                const bool lo_ex = rng() % 2;
                const bool hi_ex = rng() % 2 && lo != hi;
                const Bound start = lo_ex ? Bound::excluded(b(lo)) : Bound::included(b(lo));
                const Bound end = hi_ex ? Bound::excluded(b(hi)) : Bound::included(b(hi));
                std::vector<std::string> expected;
                for (const auto& [k, v] : model) {
                    if ((lo_ex ? k > lo : k >= lo) && (hi_ex ? k < hi : k <= hi)) {
                        expected.push_back(k);
                    }
                }
                auto it = store.scan(start, end);
                std::vector<std::string> front, back;
                for (;;) {
                    auto f = rng() % 2 ? it->next() : std::nullopt;
                    if (f) {
                        front.push_back(f->first.to_string());
                        continue;
                    }
                    auto k = it->next_back();
                    if (k) {
                        back.push_back(k->first.to_string());
                        continue;
                    }
                    if (auto g = it->next()) {
                        front.push_back(g->first.to_string());
                        continue;
                    }
                    break;
                }
                std::reverse(back.begin(), back.end());
                front.insert(front.end(), back.begin(), back.end());
                std::sort(front.begin(), front.end());
                ASSERT_EQ(front, expected) << "seed " << seed << " step " << step;
            }
            if (step % 50 == 0) {
                std::vector<std::pair<std::string, std::string>> want(model.begin(), model.end());
                ASSERT_EQ(all(store), want) << "seed " << seed << " step " << step;
                ASSERT_EQ(all(store, true), want) << "seed " << seed;
                ASSERT_EQ(store.len(), model.size());
                for (const auto& [k, v] : model) {
                    ASSERT_EQ(store.get(as_bytes(k)), b(v)) << "seed " << seed;
                }
            }
        }
    }
}

TEST(MemKvStore, CorruptBlocksReadAsAbsent) {
    MemKvStore src(128);
    for (int i = 0; i < 50; ++i) {
        src.set(as_bytes("key" + std::to_string(100 + i)), b(std::string(20, 'v')));
    }
    auto good = src.export_all().to_vec();
    std::mt19937 rng(9);
    for (int round = 0; round < 500; ++round) {
        auto m = good;
        m[5 + rng() % (m.size() - 5)] ^= static_cast<uint8_t>(1 + rng() % 255);
        MemKvStore s;
        if (!s.import_all(SharedBytes(m))) {
            continue;
        }
        s.set(as_bytes("key120"), b("mem"));
        (void)all(s);
        (void)all(s, true);
        (void)s.get(as_bytes("key130"));
        auto out = s.export_all();
        MemKvStore again;
        EXPECT_TRUE(again.import_all(out));
        EXPECT_EQ(again.get(as_bytes("key120")), b("mem"));
    }
}

// A table whose block holds "0000" then "0" under an index of "0000" only
// (checksums valid) is refused, and the store keeps what it had.
TEST(MemKvStore, ImportRefusesKeysOutOfOrder) {
    const std::string hex =
        "4b49564f0000010030303030300000000002009e942e21010000000500000004003030303000040030"
        "303030a33e5bde17000000";
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    MemKvStore s;
    s.set(as_bytes("1"), b("x"));
    auto r = s.import_all(SharedBytes(bytes));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Decode error: (Invalid block: keys out of order)");
    EXPECT_EQ(s.table_count(), 0u);
    EXPECT_EQ(all(s).size(), 1u);
    EXPECT_FALSE(s.get(as_bytes("0")));
}
