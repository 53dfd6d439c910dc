#include "kivo-kv-store/block.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kivo-kv-store/block_iter.h"
#include "kv_test_support.h"

using namespace kivo;

namespace {
using kv_test::b;

std::vector<std::string> walk(BlockIter it, bool back = false) {
    std::vector<std::string> out;
    while (auto e = back ? it.next_back_entry() : it.next_entry()) {
        out.push_back(e->first.to_string());
    }
    return out;
}
std::shared_ptr<const Block> build(std::initializer_list<std::pair<std::string, std::string>> entries,
                                   size_t block_size = 4096) {
    BlockBuilder builder(block_size);
    for (const auto& [k, v] : entries) {
        EXPECT_TRUE(builder.add(as_bytes(k), as_bytes(v)));
    }
    return std::make_shared<const Block>(std::move(builder).build());
}
} // namespace

TEST(BlockBuilder, SharedPrefixRule) {
    struct Row {
        std::string first, key;
        int p;
    };
    const std::string k300(300, 'x');
    const std::string k255(255, 'y');
    for (const Row& row :
         {Row{"apple", "apricot", 2}, Row{"apple", "applesauce", 0}, Row{k300, k300 + "a", 255},
          Row{k300 + "a", k300 + "b", 255}, Row{k255, k255 + "z", 0}, Row{"b", "c", 0}}) {
        EXPECT_EQ(shared_prefix_len(as_bytes(row.key), as_bytes(row.first)), row.p)
            << row.first << " " << row.key;
    }
    BlockBuilder builder(4096);
    ASSERT_TRUE(builder.add(as_bytes("apple"), as_bytes("1")));
    ASSERT_TRUE(builder.add(as_bytes("apricot"), as_bytes("2")));
    Block block = std::move(builder).build();
    // entry 1: p=2, s=5, "ricot", "2"
    const auto& data = block.data();
    ASSERT_EQ(data.size(), 1u + 1 + 2 + 5 + 1);
    EXPECT_EQ(data[1], 2);
    EXPECT_EQ(data[2], 5);
    EXPECT_EQ(data[3], 0);
    EXPECT_EQ(std::string(data.begin() + 4, data.begin() + 9), "ricot");
    EXPECT_EQ(block.last_key(), b("apricot"));
}

TEST(BlockBuilder, LargeEntriesAndFullBlocks) {
    const std::string big(5000, 'v');
    BlockBuilder large(4096);
    ASSERT_TRUE(large.add(as_bytes("k"), as_bytes(big)));
    EXPECT_FALSE(large.add(as_bytes("l"), as_bytes("x")));
    Block lb = std::move(large).build();
    ASSERT_TRUE(lb.is_large());
    EXPECT_EQ(lb.first_key(), b("k"));
    EXPECT_EQ(lb.last_key(), b("k"));

    BlockBuilder normal(4096);
    ASSERT_TRUE(normal.add(as_bytes("a"), as_bytes("1")));
    EXPECT_FALSE(normal.add(as_bytes("b"), as_bytes(big)));
    EXPECT_EQ(normal.estimated_size(), 1u + 2 + 6);

    // Refused exactly when estimated + key + value + 3 > block size.
    BlockBuilder edge(4096);
    ASSERT_TRUE(edge.add(as_bytes("a"), as_bytes("1")));
    const size_t room = 4096 - edge.estimated_size() - 3 - 1;
    EXPECT_FALSE(edge.add(as_bytes("b"), as_bytes(std::string(room + 1, 'z'))));
    EXPECT_TRUE(edge.add(as_bytes("b"), as_bytes(std::string(room, 'z'))));
}

TEST(Block, OneEntryBodyAndRoundTrips) {
    auto block = build({{"only", "value"}});
    EXPECT_EQ(block->last_key(), b("only"));
    std::vector<uint8_t> out;
    EXPECT_EQ(block->encode(out, CompressionType::None), CompressionType::None);
    // value, offset 0, count 1, checksum
    std::vector<uint8_t> body{'v', 'a', 'l', 'u', 'e', 0, 0, 1, 0};
    ASSERT_EQ(out.size(), body.size() + 4);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), out.begin()));
    EXPECT_EQ(
        kv_checksum(std::span(out).first(body.size())),
        static_cast<uint32_t>(out[9] | out[10] << 8 | out[11] << 16 | static_cast<uint32_t>(out[12]) << 24));

    // Small random values do not shrink under LZ4: stored plainly.
    std::mt19937 rng(3);
    std::string random(20, ' ');
    for (auto& c : random) {
        c = static_cast<char>(rng());
    }
    auto r = build({{"k", random}});
    std::vector<uint8_t> rout;
    EXPECT_EQ(r->encode(rout, CompressionType::LZ4), CompressionType::None);

    // decode then encode with the same kind reproduces the bytes exactly.
    BlockBuilder builder(4096);
    for (int i = 0; i < 100; ++i) {
        const std::string k = "key" + std::to_string(1000 + i);
        ASSERT_TRUE(builder.add(as_bytes(k), as_bytes("vvvvvvvvvvvvvvvvvvvv")));
    }
    Block big = std::move(builder).build();
    std::vector<uint8_t> stored;
    ASSERT_EQ(big.encode(stored, CompressionType::LZ4), CompressionType::LZ4);
    auto decoded = Block::decode(SharedBytes(stored), false, big.first_key(), CompressionType::LZ4);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->last_key(), b("key1099"));
    std::vector<uint8_t> again;
    EXPECT_EQ(decoded->encode(again, CompressionType::LZ4), CompressionType::LZ4);
    EXPECT_EQ(again, stored);
    std::vector<uint8_t> plain;
    EXPECT_EQ(decoded->encode(plain, CompressionType::None), CompressionType::None);
    EXPECT_NE(plain, stored);
    auto from_plain = Block::decode(SharedBytes(plain), false, big.first_key(), CompressionType::None);
    ASSERT_TRUE(from_plain);
    EXPECT_EQ(walk(BlockIter(std::make_shared<const Block>(*from_plain))).size(), 100u);
}

TEST(Block, LargeBodyIsTheValue) {
    const std::string big(5000, 'q');
    BlockBuilder builder(4096);
    ASSERT_TRUE(builder.add(as_bytes("k"), as_bytes(big)));
    Block block = std::move(builder).build();
    std::vector<uint8_t> out;
    EXPECT_EQ(block.encode(out, CompressionType::None), CompressionType::None);
    EXPECT_EQ(out.size(), 5004u);
    auto d = Block::decode(SharedBytes(out), true, b("k"), CompressionType::None);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->data().to_string(), big);
}

TEST(Block, CorruptStoredBytesAreDecodeErrors) {
    auto block = build({{"a", "1"}, {"ab", "22"}, {"b", "333"}});
    std::vector<uint8_t> stored;
    (void)block->encode(stored, CompressionType::None);
    EXPECT_FALSE(
        Block::decode(SharedBytes(std::vector<uint8_t>{1, 2}), false, b("a"), CompressionType::None));
    auto flipped = stored;
    flipped[1] ^= 1;
    auto r = Block::decode(SharedBytes(flipped), false, b("a"), CompressionType::None);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<KivoError::DecodeChecksumMismatchError>());
    // Mutations with a recomputed checksum must be caught by the structure checks.
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> body(stored.begin(), stored.end() - 4);
        body[rng() % body.size()] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) {
            body.resize(rng() % (body.size() + 1));
        }
        const uint32_t sum = kv_checksum(body);
        for (int k = 0; k < 4; ++k) {
            body.push_back(static_cast<uint8_t>(sum >> (8 * k)));
        }
        for (auto kind : {CompressionType::None, CompressionType::LZ4}) {
            auto d = Block::decode(SharedBytes(body), false, b("a"), kind);
            if (d) {
                auto shared = std::make_shared<const Block>(*d);
                (void)walk(BlockIter(shared));
                (void)walk(BlockIter(shared), true);
                (void)shared->last_key();
            }
        }
    }
}

TEST(Block, CorruptLz4BodyIsDecodeError) {
    BlockBuilder builder(4096);
    for (int i = 0; i < 100; ++i) {
        const std::string k = "key" + std::to_string(1000 + i);
        ASSERT_TRUE(builder.add(as_bytes(k), as_bytes("vvvvvvvvvvvvvvvvvvvv")));
    }
    std::vector<uint8_t> stored;
    ASSERT_EQ(std::move(builder).build().encode(stored, CompressionType::LZ4), CompressionType::LZ4);
    const std::vector<uint8_t> frame(stored.begin(), stored.end() - 4);
    ASSERT_GT(frame.size(), 16u);
    // Frame: magic 0..3, FLG 4, BD 5, header checksum 6, first block size 7..10.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
    };
    using Bytes = std::vector<uint8_t>;
    const Case cases[] = {
        {"wrong magic", [](Bytes& f) { f[0] ^= 0xFF; }},
        {"header checksum", [](Bytes& f) { f[6] ^= 1; }},
        {"block larger than the frame allows", [](Bytes& f) { f[9] = 0x10; }},
        {"end mark cut off", [](Bytes& f) { f.erase(f.end() - 4, f.end()); }},
        {"cut inside the first block", [](Bytes& f) { f.erase(f.begin() + 12, f.end()); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> body = frame;
        c.corrupt(body);
        const uint32_t sum = kv_checksum(body);
        for (int k = 0; k < 4; ++k) {
            body.push_back(static_cast<uint8_t>(sum >> (8 * k)));
        }
        auto d = Block::decode(SharedBytes(body), false, b("key1000"), CompressionType::LZ4);
        ASSERT_FALSE(d) << c.name;
        const auto* e = d.error().as<KivoError::DecodeError>();
        ASSERT_NE(e, nullptr) << c.name << ": " << d.error();
        EXPECT_EQ(e->text.rfind("LZ4 frame: ", 0), 0u) << c.name << ": " << e->text;
    }
}

TEST(BlockIter, SeekBackAndScan) {
    auto block = build({{"b", "1"}, {"d", "2"}, {"f", "3"}});
    using V = std::vector<std::string>;
    EXPECT_EQ(walk(BlockIter::new_seek_to_key(block, as_bytes("c"))), (V{"d", "f"}));
    EXPECT_EQ(walk(BlockIter::new_seek_to_key(block, as_bytes("g"))), V{});
    EXPECT_EQ(walk(BlockIter::new_back_to_key(block, as_bytes("e"))), (V{"b", "d"}));
    EXPECT_EQ(walk(BlockIter::new_back_to_key(block, as_bytes("a"))), V{});
    struct Row {
        Bound start, end;
        V expected;
    };
    for (const Row& row : {Row{Bound::excluded(b("b")), Bound::excluded(b("f")), V{"d"}},
                           Row{Bound::included(b("b")), Bound::included(b("f")), V{"b", "d", "f"}},
                           Row{Bound::excluded(b("d")), Bound::included(b("d")), V{}},
                           Row{Bound::unbounded(), Bound::excluded(b("d")), V{"b"}}}) {
        EXPECT_EQ(walk(BlockIter::new_scan(block, row.start, row.end)), row.expected);
        auto back = walk(BlockIter::new_scan(block, row.start, row.end), true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, row.expected);
    }
    auto it = BlockIter(block);
    EXPECT_EQ(it.peek_next_curr_value()->to_string(), "1");
    EXPECT_EQ(it.peek_back_curr_value()->to_string(), "3");
    it.finish();
    EXPECT_FALSE(it.peek_next_curr_key());
    EXPECT_FALSE(it.peek_back_curr_value());
    EXPECT_FALSE(it.next_entry());
}

TEST(BlockIter, AlternatingEndsAndLargeBlocks) {
    auto two = build({{"a", "1"}, {"b", "2"}});
    BlockIter it(two);
    EXPECT_EQ(it.next_entry()->first, b("a"));
    EXPECT_EQ(it.next_back_entry()->first, b("b"));
    EXPECT_FALSE(it.next_entry());
    EXPECT_FALSE(it.next_back_entry());

    BlockBuilder builder(16);
    ASSERT_TRUE(builder.add(as_bytes("m"), as_bytes(std::string(40, 'x'))));
    auto large = std::make_shared<const Block>(std::move(builder).build());
    EXPECT_EQ(walk(BlockIter::new_seek_to_key(large, as_bytes("a"))).size(), 1u);
    EXPECT_EQ(walk(BlockIter::new_seek_to_key(large, as_bytes("m"))).size(), 1u);
    EXPECT_EQ(walk(BlockIter::new_seek_to_key(large, as_bytes("n"))).size(), 0u);
    EXPECT_EQ(walk(BlockIter::new_back_to_key(large, as_bytes("a"))).size(), 0u);
    EXPECT_EQ(BlockIter(large).peek_next_curr_value()->size(), 40u);
}
