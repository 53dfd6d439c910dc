#include "kivo-kv-store/sstable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kivo-kv-store/sstable_iter.h"
#include "kv_test_support.h"

using namespace kivo;

namespace {
using kv_test::b;

std::string two_digit(int i) {
    return (i < 10 ? "0" : "") + std::to_string(i);
}
// Keys 01..30, ten per block.
SsTable thirty() {
    SsTableWriter w(4096, CompressionType::LZ4, false);
    for (int blk = 0; blk < 3; ++blk) {
        for (int i = 1; i <= 10; ++i) {
            const std::string k = two_digit(blk * 10 + i);
            w.add_entry(as_bytes(k), as_bytes("v" + k));
        }
        w.close_open_block();
    }
    return std::move(w).finish();
}
std::vector<std::string> walk(SsTableIter it, bool back = false) {
    std::vector<std::string> out;
    while (auto e = back ? it.next_back_entry() : it.next_entry()) {
        out.push_back(e->first.to_string());
    }
    if (back) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}
std::vector<std::string> range(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
        out.push_back(two_digit(i));
    }
    return out;
}
void put_u32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}
} // namespace

TEST(SsTable, EmptyTableIs17Bytes) {
    SsTable t = SsTableWriter(4096, CompressionType::LZ4, false).finish();
    const auto& bytes = t.export_all();
    ASSERT_EQ(bytes.size(), 17u);
    EXPECT_EQ(bytes.to_string().substr(0, 4), "KIVO");
    EXPECT_EQ(bytes[4], 0);
    const uint32_t empty_sum = kv_checksum({});
    EXPECT_EQ(bytes[9] | bytes[10] << 8 | bytes[11] << 16 | static_cast<uint32_t>(bytes[12]) << 24,
              empty_sum);
    EXPECT_EQ(bytes[13], 5);
    auto back = SsTable::import_all(bytes, true);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->first_key().empty());
    EXPECT_TRUE(back->last_key().empty());
    EXPECT_FALSE(back->get(as_bytes("a")));
    EXPECT_TRUE(walk(back->iter()).empty());
    EXPECT_TRUE(walk(back->iter(), true).empty());
}

TEST(SsTable, ImportErrors) {
    SsTable t = thirty();
    const std::vector<uint8_t> good = t.export_all().to_vec();
    auto text = [](const std::vector<uint8_t>& bytes) {
        auto r = SsTable::import_all(SharedBytes(bytes), false);
        return r ? std::string("ok") : r.error().to_string();
    };
    EXPECT_EQ(text(std::vector<uint8_t>(8, 0)), "Decode error: (Invalid sstable bytes)");
    EXPECT_EQ(text({'K', 'I', 'V', 'X', 0, 0, 0, 0, 0}), "Decode error: (Invalid magic number)");
    auto v1 = good;
    v1[4] = 1;
    EXPECT_EQ(text(v1), "Decode error: (Invalid schema version 1, current support max version is 0)");
    auto past = good;
    put_u32(past, past.size() - 4, static_cast<uint32_t>(past.size() - 4));
    EXPECT_EQ(text(past), "Decode error: (Invalid bytes)");
    const size_t meta_offset = t.meta_offset();
    auto count = good;
    put_u32(count, meta_offset, 10'000'001);
    EXPECT_EQ(text(count), "Decode error: (Invalid bytes)");
    auto key = good;
    key[meta_offset + 4 + 4 + 2] ^= 1; // first byte of the first block's first key
    EXPECT_EQ(text(key), "Decode error: Checksum mismatch. The data is corrupted.");
    auto flags = good;
    flags[meta_offset + 4 + 4 + 2 + 2] = 5; // flags of block 0 (key "01")
    EXPECT_EQ(text(flags), "Decode error: (Invalid compression type: 5)");
    // A flipped byte in a block body passes a lazy import, not a checked one.
    auto body = good;
    body[6] ^= 1;
    EXPECT_EQ(text(body), "ok");
    auto checked = SsTable::import_all(SharedBytes(body), true);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().is<KivoError::DecodeChecksumMismatchError>());
    // The lazily imported table shows the bad block as empty.
    auto lazy = SsTable::import_all(SharedBytes(body), false);
    EXPECT_FALSE(lazy->get(as_bytes("01")));
    EXPECT_EQ(lazy->get(as_bytes("11"))->to_string(), "v11");
    EXPECT_EQ(walk(lazy->iter()), range(11, 30));
    EXPECT_EQ(text(good), "ok");
    EXPECT_EQ(SsTable::import_all(SharedBytes(good), false)->export_all().to_vec(), good);
}

TEST(SsTable, BlocksMetaAndLargeValues) {
    SsTableWriter w(4096, CompressionType::LZ4, false);
    for (int i = 0; i < 1000; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "key%07d", i);
        std::string value(100, static_cast<char>('a' + i % 26));
        if (i == 500) {
            value = std::string(5000, 'L');
        }
        w.add_entry(as_bytes(key), as_bytes(value));
    }
    SsTable t = std::move(w).finish();
    ASSERT_GT(t.block_num(), 3u);
    bool saw_large = false;
    for (size_t i = 0; i < t.block_num(); ++i) {
        const BlockMeta& m = t.meta()[i];
        if (m.is_large) {
            saw_large = true;
            EXPECT_EQ(m.first_key, b("key0000500"));
            EXPECT_FALSE(m.last_key);
            EXPECT_EQ(t.meta()[i + 1].first_key, b("key0000501"));
        } else {
            EXPECT_EQ(*m.last_key, t.block_at(i)->last_key());
        }
    }
    EXPECT_TRUE(saw_large);
    auto back = SsTable::import_all(t.export_all(), true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->meta(), t.meta());
    EXPECT_EQ(back->get(as_bytes("key0000500"))->size(), 5000u);
    EXPECT_EQ(back->get(as_bytes("key0000999"))->to_string(), std::string(100, 'a' + 999 % 26));
    EXPECT_FALSE(back->get(as_bytes("key00005000")));
    EXPECT_EQ(walk(back->iter()).size(), 1000u);
    EXPECT_EQ(walk(back->iter(), true).size(), 1000u);
}

TEST(SsTable, EmptyValuesAndShouldEncodeNone) {
    for (bool keep : {false, true}) {
        SsTableWriter w(4096, CompressionType::None, keep);
        w.add_entry(as_bytes("a"), as_bytes("1"));
        w.add_entry(as_bytes("b"), {});
        w.add_entry(as_bytes("c"), as_bytes("3"));
        SsTable t = std::move(w).finish();
        EXPECT_EQ(t.contains_key(as_bytes("b")), keep);
        if (keep) {
            EXPECT_TRUE(t.get(as_bytes("b"))->empty());
        }
    }
}

TEST(SsTable, GetBetweenBlocks) {
    SsTableWriter w(4096, CompressionType::None, false);
    w.add_entry(as_bytes("a1"), as_bytes("x"));
    w.add_entry(as_bytes("a2"), as_bytes("x"));
    w.close_open_block();
    w.add_entry(as_bytes("c1"), as_bytes("x"));
    SsTable t = std::move(w).finish();
    EXPECT_FALSE(t.get(as_bytes("b")));
    EXPECT_FALSE(t.get(as_bytes("0")));
    EXPECT_FALSE(t.get(as_bytes("d")));
    EXPECT_TRUE(t.get(as_bytes("c1")));
}

TEST(SsTableIter, ScansAcrossBlocks) {
    SsTable t = thirty();
    ASSERT_EQ(t.block_num(), 3u);
    EXPECT_EQ(walk(t.iter()), range(1, 30));
    EXPECT_EQ(walk(t.iter(), true), range(1, 30));
    // Alternate ends: every key once.
    auto it = t.iter();
    std::vector<std::string> front, back;
    for (;;) {
        auto f = it.next_entry();
        auto k = it.next_back_entry();
        if (f) {
            front.push_back(f->first.to_string());
        }
        if (k) {
            back.push_back(k->first.to_string());
        }
        if (!f && !k) {
            break;
        }
    }
    std::reverse(back.begin(), back.end());
    front.insert(front.end(), back.begin(), back.end());
    EXPECT_EQ(front, range(1, 30));
    struct Row {
        Bound start, end;
        std::vector<std::string> expected;
    };
    for (const Row& row : {Row{Bound::included(b("05")), Bound::included(b("25")), range(5, 25)},
                           Row{Bound::excluded(b("10")), Bound::excluded(b("21")), range(11, 20)},
                           Row{Bound::included(b("31")), Bound::unbounded(), {}},
                           Row{Bound::unbounded(), Bound::excluded(b("01")), {}},
                           Row{Bound::included(b("12")), Bound::included(b("15")), range(12, 15)},
                           Row{Bound::excluded(b("10")), Bound::excluded(b("11")), {}},
                           Row{Bound::included(b("20")), Bound::included(b("05")), {}},
                           Row{Bound::included(b("095")), Bound::included(b("105")), {"10"}}}) {
        EXPECT_EQ(walk(SsTableIter::new_scan(t, row.start, row.end)), row.expected);
        EXPECT_EQ(walk(SsTableIter::new_scan(t, row.start, row.end), true), row.expected);
    }
    auto mid = t.iter();
    mid.next();
    mid.next_block();
    EXPECT_EQ(mid.peek_next_key(), b("11"));
    auto last = SsTableIter::new_scan(t, Bound::included(b("25")), Bound::unbounded());
    last.next_block();
    EXPECT_FALSE(last.next_entry());
}

// A mutated table file imports or is a decode error (DecodeError, or
// DecodeChecksumMismatchError for the meta or a block). Table files are not
// canonical (an LZ4 block may be framed in several ways), so the entries of
// a table that imports are written into a new table, which must hold the
// same entries; writing those again gives the same bytes.
TEST(SsTable, MutatedTablesAreATableOrADecodeError) {
    SsTableWriter w(256, CompressionType::LZ4, false);
    for (int i = 0; i < 120; ++i) {
        w.add_entry(as_bytes("key" + std::to_string(1000 + i)), as_bytes(std::string(i % 40, 'v')));
    }
    w.add_entry(as_bytes("zz"), as_bytes(std::string(600, 'L')));
    const auto good = std::move(w).finish().export_all().to_vec();
    using Entries = std::vector<std::pair<std::string, std::string>>;
    auto entries = [](const SsTable& t) {
        Entries out;
        auto it = t.iter();
        while (auto e = it.next_entry()) {
            out.emplace_back(e->first.to_string(), e->second.to_string());
        }
        return out;
    };
    auto rewrite = [](const Entries& from) {
        SsTableWriter out(256, CompressionType::LZ4, false);
        for (const auto& [k, v] : from) {
            out.add_entry(as_bytes(k), as_bytes(v));
        }
        return std::move(out).finish().export_all().to_vec();
    };
    const std::uint32_t seed = 5;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto m = good;
        for (int e = 0; e < 1 + static_cast<int>(rng() % 3); ++e) {
            if (rng() % 5 == 0) {
                m.resize(rng() % m.size());
            } else {
                m[rng() % m.size()] = static_cast<uint8_t>(rng());
            }
            if (m.empty()) {
                break;
            }
        }
        for (bool check : {false, true}) {
            auto t = SsTable::import_all(SharedBytes(m), check);
            if (!t) {
                EXPECT_TRUE(t.error().is<KivoError::DecodeError>() ||
                            t.error().is<KivoError::DecodeChecksumMismatchError>())
                    << t.error();
                continue;
            }
            const Entries got = entries(*t);
            EXPECT_EQ(walk(t->iter(), true), walk(t->iter()));
            (void)t->get(as_bytes("key1050"));
            (void)walk(
                SsTableIter::new_scan(*t, Bound::included(b("key1010")), Bound::excluded(b("key1100"))));
            ASSERT_TRUE(std::ranges::is_sorted(got) &&
                        std::ranges::adjacent_find(got, {}, &Entries::value_type::first) == got.end())
                << "keys out of order";
            const auto again = rewrite(got);
            auto back = SsTable::import_all(SharedBytes(again), true);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(entries(*back), got);
            EXPECT_EQ(rewrite(entries(*back)), again);
        }
    }
}

// A carried block whose entries would not fit beside the open block is
// copied in its stored form; a small one is merged entry by entry.
TEST(SsTableWriter, AppendBlockCopiesOrMerges) {
    SsTableWriter src(16384, CompressionType::LZ4, false);
    for (int i = 0; i < 600; ++i) {
        src.add_entry(as_bytes("k" + std::to_string(1000 + i)), as_bytes("v"));
    }
    SsTable old = std::move(src).finish();
    ASSERT_EQ(old.block_num(), 1u);
    const auto stored = old.export_all().slice(5, old.meta_offset());

    SsTableWriter copy(4096, CompressionType::LZ4, false);
    copy.add_entry(as_bytes("a"), as_bytes("x"));
    copy.append_block(old.block_at(0));
    SsTable out = std::move(copy).finish();
    ASSERT_EQ(out.block_num(), 2u);
    EXPECT_EQ(out.export_all().slice(out.meta()[1].offset, out.meta_offset()), stored);
    EXPECT_EQ(out.meta()[1].last_key, b("k1599"));

    SsTableWriter small(4096, CompressionType::LZ4, false);
    small.add_entry(as_bytes("a"), as_bytes("x"));
    SsTableWriter tiny_src(4096, CompressionType::LZ4, false);
    tiny_src.add_entry(as_bytes("b"), as_bytes("y"));
    SsTable tiny = std::move(tiny_src).finish();
    small.append_block(tiny.block_at(0));
    SsTable merged = std::move(small).finish();
    EXPECT_EQ(merged.block_num(), 1u);
    EXPECT_EQ(merged.get(as_bytes("b")), b("y"));
}

namespace {
std::vector<uint8_t> from_hex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}
struct ForgedBlock {
    std::vector<std::pair<std::string, std::string>> entries; // written as given, in any order
    std::string index_first;
    std::string index_last;
};
// A table file with valid checksums whose blocks and index hold what the
// caller says, ordered or not.
std::vector<uint8_t> forge_table(const std::vector<ForgedBlock>& blocks) {
    std::vector<uint8_t> out{'K', 'I', 'V', 'O', 0};
    std::vector<size_t> offsets;
    for (const ForgedBlock& fb : blocks) {
        std::vector<uint8_t> body;
        std::vector<uint16_t> entry_offsets;
        for (size_t i = 0; i < fb.entries.size(); ++i) {
            entry_offsets.push_back(static_cast<uint16_t>(body.size()));
            const auto& [k, v] = fb.entries[i];
            if (i > 0) {
                body.push_back(0);
                body.push_back(static_cast<uint8_t>(k.size()));
                body.push_back(0);
                body.insert(body.end(), k.begin(), k.end());
            }
            body.insert(body.end(), v.begin(), v.end());
        }
        for (uint16_t o : entry_offsets) {
            body.push_back(static_cast<uint8_t>(o));
            body.push_back(static_cast<uint8_t>(o >> 8));
        }
        body.push_back(static_cast<uint8_t>(entry_offsets.size()));
        body.push_back(0);
        offsets.push_back(out.size());
        out.insert(out.end(), body.begin(), body.end());
        const uint32_t sum = kv_checksum(body);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
        }
    }
    const size_t meta_offset = out.size();
    auto u32 = [&](size_t x) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(x >> (8 * i)));
        }
    };
    auto key = [&](const std::string& k) {
        out.push_back(static_cast<uint8_t>(k.size()));
        out.push_back(0);
        out.insert(out.end(), k.begin(), k.end());
    };
    u32(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        u32(offsets[i]);
        key(blocks[i].index_first);
        out.push_back(0);
        key(blocks[i].index_last);
    }
    u32(kv_checksum(std::span(out).subspan(meta_offset + 4)));
    u32(meta_offset);
    return out;
}
} // namespace

// The index is what lookups search and the blocks are what scans walk: a
// table whose blocks disagree with its index, or hold keys out of order,
// is refused at import, whether block checksums are checked or not.
TEST(SsTable, BlockKeysAreCheckedAgainstTheIndexAtImport) {
    auto text = [](const std::vector<uint8_t>& bytes, bool check) {
        auto r = SsTable::import_all(SharedBytes(bytes), check);
        return r ? std::string("ok") : r.error().to_string();
    };
    // A deleted "0000" then "0" (both entries at offset 0, so "0" holds
    // "0000"), indexed as "0000".."0000".
    const auto fuzzed =
        from_hex("4b49564f0000010030303030300000000002009e942e21010000000500000004003030303000040030"
                 "303030a33e5bde17000000");
    EXPECT_EQ(text(fuzzed, false), "Decode error: (Invalid block: keys out of order)");
    EXPECT_EQ(text(fuzzed, true), "Decode error: (Invalid block: keys out of order)");
    struct Case {
        const char* name;
        std::vector<ForgedBlock> blocks;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"keys out of order in a block",
         {{{{"0000", ""}, {"0", ""}}, "0000", "0000"}},
         "Decode error: (Invalid block: keys out of order)"},
        {"a repeated key in a block",
         {{{{"a", "1"}, {"b", "2"}, {"b", "3"}}, "a", "b"}},
         "Decode error: (Invalid block: keys out of order)"},
        {"index last key below the block's",
         {{{{"a", "1"}, {"c", "2"}}, "a", "b"}},
         "Decode error: (Invalid bytes)"},
        {"index last key above the block's",
         {{{{"a", "1"}, {"c", "2"}}, "a", "d"}},
         "Decode error: (Invalid bytes)"},
        {"index first key above its last", {{{{"c", "1"}}, "c", "a"}}, "Decode error: (Invalid bytes)"},
        {"blocks overlapping",
         {{{{"a", "1"}, {"c", "2"}}, "a", "c"}, {{{"b", "3"}}, "b", "b"}},
         "Decode error: (Invalid bytes)"},
        {"blocks repeating a key",
         {{{{"a", "1"}, {"c", "2"}}, "a", "c"}, {{{"c", "3"}}, "c", "c"}},
         "Decode error: (Invalid bytes)"},
        {"empty first key", {{{{"", "1"}, {"c", "2"}}, "", "c"}}, "Decode error: (Invalid bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = forge_table(c.blocks);
        EXPECT_EQ(text(bytes, false), c.error);
        EXPECT_EQ(text(bytes, true), c.error);
    }
    // The same shapes in order import and read back.
    const auto good =
        forge_table({{{{"a", "1"}, {"c", "2"}}, "a", "c"}, {{{"d", "3"}, {"e", ""}}, "d", "e"}});
    auto t = SsTable::import_all(SharedBytes(good), true);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(walk(t->iter()), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(t->get(as_bytes("c"))->to_string(), "2");
    EXPECT_EQ(t->get(as_bytes("d"))->to_string(), "3");
}

// Mutations that keep every checksum valid reach the block and index
// checks: a table that imports has its keys in order, finds by lookup
// every entry a scan shows, and writes back into a table with the same
// entries.
TEST(SsTable, MutatedTablesWithValidChecksums) {
    SsTableWriter w(128, CompressionType::None, true);
    for (int i = 0; i < 60; ++i) {
        w.add_entry(as_bytes("k" + std::to_string(100 + i * 3)), as_bytes(std::string(i % 7, 'v')));
    }
    const SsTable original = std::move(w).finish();
    const auto good = original.export_all().to_vec();
    const size_t meta_offset = original.meta_offset();
    std::vector<size_t> starts;
    for (const BlockMeta& m : original.meta()) {
        starts.push_back(m.offset);
    }
    starts.push_back(meta_offset);
    auto reseal = [&](std::vector<uint8_t>& m) {
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            const size_t body = starts[i + 1] - 4 - starts[i];
            put_u32(m, starts[i + 1] - 4, kv_checksum(std::span(m).subspan(starts[i], body)));
        }
        put_u32(m, m.size() - 8,
                kv_checksum(std::span(m).subspan(meta_offset + 4, m.size() - 8 - meta_offset - 4)));
    };
    const std::uint32_t seed = 31;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    size_t imported = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto m = good;
        for (int e = 0; e < 1 + static_cast<int>(rng() % 2); ++e) {
            const size_t at = 5 + rng() % (m.size() - 13);
            m[at] =
                rng() % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(m[at] + (rng() % 2 ? 1 : -1));
        }
        reseal(m);
        for (bool check : {false, true}) {
            auto t = SsTable::import_all(SharedBytes(m), check);
            if (!t) {
                // An offset changed in the index moves a block's checksum.
                EXPECT_TRUE(t.error().is<KivoError::DecodeError>() ||
                            t.error().is<KivoError::DecodeChecksumMismatchError>())
                    << t.error();
                continue;
            }
            ++imported;
            std::vector<std::pair<std::string, std::string>> got;
            auto it = t->iter();
            while (auto entry = it.next_entry()) {
                got.emplace_back(entry->first.to_string(), entry->second.to_string());
            }
            ASSERT_TRUE(std::ranges::is_sorted(got) &&
                        std::ranges::adjacent_find(got, {}, [](const auto& p) { return p.first; }) ==
                            got.end())
                << "keys out of order";
            EXPECT_EQ(walk(t->iter(), true).size(), got.size());
            for (const auto& [k, v] : got) {
                auto found = t->get(as_bytes(k));
                ASSERT_TRUE(found) << "scan shows " << k << " but get finds nothing";
                EXPECT_EQ(found->to_string(), v);
            }
            SsTableWriter out(128, CompressionType::None, true);
            for (const auto& [k, v] : got) {
                out.add_entry(as_bytes(k), as_bytes(v));
            }
            auto back = SsTable::import_all(std::move(out).finish().export_all(), true);
            ASSERT_TRUE(back) << back.error();
            std::vector<std::pair<std::string, std::string>> again;
            auto it2 = back->iter();
            while (auto entry = it2.next_entry()) {
                again.emplace_back(entry->first.to_string(), entry->second.to_string());
            }
            EXPECT_EQ(again, got);
        }
    }
    EXPECT_GT(imported, 0u);
}
