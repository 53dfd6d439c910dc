#include "kivo-kv-store/compress.h"

#include <gtest/gtest.h>

#include <random>

using namespace kivo;

TEST(Compress, TypeFromByte) {
    EXPECT_EQ(compression_type_try_from(0).value(), CompressionType::None);
    EXPECT_EQ(compression_type_try_from(1).value(), CompressionType::LZ4);
    for (int b : {2, 5, 255}) {
        auto r = compression_type_try_from(static_cast<uint8_t>(b));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(),
                  "Decode error: (Invalid compression type: " + std::to_string(b) + ")");
    }
    EXPECT_STREQ(to_string(CompressionType::LZ4), "LZ4");
    EXPECT_STREQ(to_string(CompressionType::None), "None");
}

TEST(Compress, EmptyInputIsElevenByteFrame) {
    std::vector<uint8_t> out;
    compress::compress(out, {}, CompressionType::LZ4);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[0], 0x04);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(out[2], 0x4D);
    EXPECT_EQ(out[3], 0x18);
    EXPECT_EQ(out[4], 0x60);
    EXPECT_EQ(out[5], 0x40);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 7, out.end()), std::vector<uint8_t>(4, 0));
    std::vector<uint8_t> back;
    ASSERT_TRUE(compress::decompress(back, out, CompressionType::LZ4));
    EXPECT_TRUE(back.empty());
}

TEST(Compress, BlockSizeByInputLength) {
    struct Row {
        size_t n;
        uint8_t bd;
    };
    for (Row row : {Row{100, 0x40}, Row{65536, 0x40}, Row{65537, 0x50}, Row{262144, 0x50}, Row{262145, 0x70},
                    Row{1100000, 0x70}}) {
        std::vector<uint8_t> in(row.n);
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<uint8_t>(i * 7 / 3);
        }
        std::vector<uint8_t> out{9, 9};
        compress::compress(out, in, CompressionType::LZ4);
        EXPECT_EQ(out[2 + 4], 0x60) << row.n;
        EXPECT_EQ(out[2 + 5], row.bd) << row.n;
        std::vector<uint8_t> back;
        ASSERT_TRUE(compress::decompress(back, std::span(out).subspan(2), CompressionType::LZ4));
        EXPECT_EQ(back, in);
    }
}

TEST(Compress, IncompressibleBlocksStoredRaw) {
    std::mt19937 rng(7);
    std::vector<uint8_t> in(1000);
    for (auto& b : in) {
        b = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> out;
    compress::compress(out, in, CompressionType::LZ4);
    ASSERT_EQ(out.size(), 7 + 4 + in.size() + 4);
    // Size word with the top bit set: stored raw.
    EXPECT_EQ(out[10] & 0x80, 0x80);
    std::vector<uint8_t> back;
    ASSERT_TRUE(compress::decompress(back, out, CompressionType::LZ4));
    EXPECT_EQ(back, in);
}

TEST(Compress, NoneIsIdentityAndBadFramesFail) {
    std::vector<uint8_t> in{1, 2, 3};
    std::vector<uint8_t> out;
    compress::compress(out, in, CompressionType::None);
    EXPECT_EQ(out, in);
    std::vector<uint8_t> back;
    ASSERT_TRUE(compress::decompress(back, in, CompressionType::None));
    EXPECT_EQ(back, in);
    back.clear();
    auto r = compress::decompress(back, in, CompressionType::LZ4);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<KivoError::DecodeError>());
}

// A mutated frame decompresses or is a DecodeError. Frames are not
// canonical (a frame carries no checksum here, so a changed literal is still
// a frame), so what decompresses is compressed again and must decompress to
// the same bytes.
TEST(Compress, MutatedFramesAreDataOrADecodeError) {
    const std::uint32_t seed = 42;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<uint8_t> in(3000);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<uint8_t>("abcabcabd"[i % 9] + (i % 97 == 0));
    }
    std::vector<uint8_t> frame;
    compress::compress(frame, in, CompressionType::LZ4);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto m = frame;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 3) {
            case 0:
                m[rng() % m.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                break;
            case 1:
                m.resize(rng() % m.size());
                break;
            default:
                m.insert(m.begin() + static_cast<long>(rng() % (m.size() + 1)), static_cast<uint8_t>(rng()));
            }
            if (m.empty()) {
                break;
            }
        }
        std::vector<uint8_t> out;
        auto r = compress::decompress(out, m, CompressionType::LZ4);
        if (!r) {
            EXPECT_TRUE(r.error().is<KivoError::DecodeError>()) << r.error();
            continue;
        }
        std::vector<uint8_t> again;
        compress::compress(again, out, CompressionType::LZ4);
        std::vector<uint8_t> back;
        ASSERT_TRUE(compress::decompress(back, again, CompressionType::LZ4));
        EXPECT_EQ(back, out);
    }
}
