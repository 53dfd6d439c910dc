#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kivo {

// A seedable ChaCha keystream used as a pseudo-random generator of 32-bit
// words. State layout: four constant words, eight key words, a 64-bit block
// counter (words 12 and 13, low word first) and a 64-bit stream id (words 14
// and 15). Words are handed out in keystream order, block after block.
//
// Not thread-safe: a generator belongs to its caller and is used by one
// thread at a time.
template <int Rounds>
class ChaChaRng {
    static_assert(Rounds > 0 && Rounds % 2 == 0, "ChaCha runs double rounds");

public:
    using Seed = std::array<std::uint8_t, 32>;

    explicit ChaChaRng(const Seed& seed, std::uint64_t stream = 0) {
        for (std::size_t i = 0; i < 8; ++i) {
            key_[i] = std::uint32_t(seed[4 * i]) | (std::uint32_t(seed[4 * i + 1]) << 8) |
                      (std::uint32_t(seed[4 * i + 2]) << 16) | (std::uint32_t(seed[4 * i + 3]) << 24);
        }
        stream_ = stream;
    }

    // Expands a 64-bit seed into a full key with a PCG32 step, so that small
    // neighbouring seeds still give unrelated streams.
    static ChaChaRng seed_from_u64(std::uint64_t state) {
        constexpr std::uint64_t mul = 6364136223846793005ULL;
        constexpr std::uint64_t inc = 11634580027462260723ULL;
        Seed seed{};
        for (std::size_t chunk = 0; chunk < 8; ++chunk) {
            state = state * mul + inc;
            std::uint64_t s = state;
            auto xorshifted = std::uint32_t(((s >> 18) ^ s) >> 27);
            auto rot = std::uint32_t(s >> 59);
            std::uint32_t x = (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
            for (std::size_t b = 0; b < 4; ++b) {
                seed[chunk * 4 + b] = std::uint8_t(x >> (8 * b));
            }
        }
        return ChaChaRng(seed);
    }

    // Positions the generator at the start of a block.
    void set_block_counter(std::uint64_t counter) {
        counter_ = counter;
        index_ = 16;
    }

    std::uint32_t next_u32() {
        if (index_ == 16) {
            refill();
        }
        return block_[index_++];
    }

private:
    static constexpr std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

    static constexpr void quarter(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
        x[a] += x[b];
        x[d] = rotl(x[d] ^ x[a], 16);
        x[c] += x[d];
        x[b] = rotl(x[b] ^ x[c], 12);
        x[a] += x[b];
        x[d] = rotl(x[d] ^ x[a], 8);
        x[c] += x[d];
        x[b] = rotl(x[b] ^ x[c], 7);
    }

    void refill() {
        std::array<std::uint32_t, 16> input{0x61707865,
                                            0x3320646e,
                                            0x79622d32,
                                            0x6b206574,
                                            key_[0],
                                            key_[1],
                                            key_[2],
                                            key_[3],
                                            key_[4],
                                            key_[5],
                                            key_[6],
                                            key_[7],
                                            std::uint32_t(counter_),
                                            std::uint32_t(counter_ >> 32),
                                            std::uint32_t(stream_),
                                            std::uint32_t(stream_ >> 32)};
        std::array<std::uint32_t, 16> x = input;
        for (int i = 0; i < Rounds; i += 2) {
            quarter(x, 0, 4, 8, 12);
            quarter(x, 1, 5, 9, 13);
            quarter(x, 2, 6, 10, 14);
            quarter(x, 3, 7, 11, 15);
            quarter(x, 0, 5, 10, 15);
            quarter(x, 1, 6, 11, 12);
            quarter(x, 2, 7, 8, 13);
            quarter(x, 3, 4, 9, 14);
        }
        for (std::size_t i = 0; i < 16; ++i) {
            block_[i] = x[i] + input[i];
        }
        ++counter_;
        index_ = 0;
    }

    std::array<std::uint32_t, 8> key_{};
    std::uint64_t counter_ = 0;
    std::uint64_t stream_ = 0;
    std::array<std::uint32_t, 16> block_{};
    std::size_t index_ = 16;
};

// The generator of fractional-index jitter.
using ChaCha12Rng = ChaChaRng<12>;

} // namespace kivo
