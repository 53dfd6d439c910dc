#include "kivo-fractional-index/chacha_rng.h"

#include <gtest/gtest.h>

#include <set>

namespace kivo {
namespace {

// The block function checked against the published ChaCha20 block example
// (key 00..1f, block counter 1, nonce 00000009 0000004a 00000000).
TEST(ChaChaRng, TwentyRoundBlockMatchesKnownVector) {
    ChaChaRng<20>::Seed seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = std::uint8_t(i);
    }
    ChaChaRng<20> rng(seed, 0x4a000000ULL);
    rng.set_block_counter(0x0900000000000001ULL);
    const std::uint32_t expected[16] = {
        0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
        0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9, 0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    for (std::uint32_t word : expected) {
        EXPECT_EQ(rng.next_u32(), word);
    }
}

TEST(ChaChaRng, SameSeedSameStreamAcrossBlocks) {
    auto a = ChaCha12Rng::seed_from_u64(42);
    auto b = ChaCha12Rng::seed_from_u64(42);
    auto c = ChaCha12Rng::seed_from_u64(43);
    std::set<std::uint32_t> distinct;
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        std::uint32_t x = a.next_u32();
        EXPECT_EQ(x, b.next_u32());
        differs |= x != c.next_u32();
        distinct.insert(x);
    }
    EXPECT_TRUE(differs);
    EXPECT_GT(distinct.size(), 95u);
}

} // namespace
} // namespace kivo
