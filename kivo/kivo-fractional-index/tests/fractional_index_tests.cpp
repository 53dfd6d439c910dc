#include "kivo-fractional-index/fractional_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

namespace kivo {
namespace {

FractionalIndex key(std::string_view hex) {
    auto k = FractionalIndex::from_hex_string(hex);
    EXPECT_TRUE(k.has_value()) << hex;
    return *k;
}

std::string hex_of(const std::optional<FractionalIndex>& k) {
    return k ? k->to_string() : "none";
}

// A generator that replays fixed words, so jitter bytes are predictable.
struct ScriptedWords {
    std::vector<std::uint32_t> words;
    std::size_t next = 0;
    std::uint32_t next_u32() { return words.at(next++); }
};

TEST(FractionalIndex, DefaultKeyIsSharedAndDisplaysAs80) {
    FractionalIndex a = FractionalIndex::default_key();
    FractionalIndex b;
    auto c = FractionalIndex::new_key(nullptr, nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(a.to_string(), "80");
    EXPECT_TRUE(a.shares_bytes_with(b));
    EXPECT_TRUE(a.shares_bytes_with(*c));
    FractionalIndex copy = a;
    EXPECT_TRUE(copy.shares_bytes_with(a));
}

TEST(FractionalIndex, DefaultKeyRaceCreatesOneAllocation) {
    std::vector<FractionalIndex> seen(8, FractionalIndex::from_bytes({}));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = FractionalIndex::default_key(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& k : seen) {
        EXPECT_TRUE(k.shares_bytes_with(seen.front()));
    }
}

TEST(FractionalIndex, BetweenTable) {
    struct Row {
        const char* lower;
        const char* upper;
        const char* expected;
    };
    const Row rows[] = {
        {"7F80", "80", "7F8180"},
        {"80", "8180", "817F80"},
        {"1080", "2080", "1880"},
        {"1080", "1180", "108180"},
        {"007F80", "0080", "007F8180"},
        {"80", "80", "none"},
        {"8180", "80", "none"},
        // Same length, equal before the last byte: the scan finds nothing,
        // though a longer key would fit.
        {"1080", "1081", "none"},
        {"188005", "188006", "none"},
        // The last byte of the shorter key is not scanned: lower is longer and
        // its byte there is not below the terminator.
        {"8080", "81", "none"},
        {"8080808070", "808080A5", "none"},
        // Upper is longer and its byte there is below the terminator.
        {"10", "1080", "none"},
        {"10", "1005", "none"},
        {"80", "800000", "none"},
        // The rest of upper is all 0x00: lower, terminated, still fits.
        {"10", "8000", "1080"},
        {"80", "8000", "none"},
        // Lower's remainder is all 0xFF after the deciding byte.
        {"10FF", "11", "10FF80"},
        {"", "80", "7F80"},
        {"80", "", "none"},
        {"", "", "none"},
        {"0000", "00", "none"},
        // Out of order keys from outside never give a key.
        {"108180", "1080", "none"},
        {"1081", "108080", "none"},
    };
    for (const auto& row : rows) {
        auto got = FractionalIndex::new_between(key(row.lower), key(row.upper));
        EXPECT_EQ(hex_of(got), row.expected) << row.lower << " .. " << row.upper;
        if (got) {
            EXPECT_LT(key(row.lower), *got);
            EXPECT_LT(*got, key(row.upper));
        }
    }
}

TEST(FractionalIndex, BeforeAndAfterDefault) {
    EXPECT_EQ(hex_of(FractionalIndex::new_before(FractionalIndex())), "7F80");
    EXPECT_EQ(FractionalIndex::new_after(FractionalIndex()).to_string(), "8180");
    FractionalIndex lower;
    FractionalIndex upper;
    EXPECT_EQ(hex_of(FractionalIndex::new_key(nullptr, &upper)), "7F80");
    EXPECT_EQ(hex_of(FractionalIndex::new_key(&lower, nullptr)), "8180");
}

TEST(FractionalIndex, RepeatedBeforeGrowsOnlyAfterLeadingZero) {
    FractionalIndex k;
    for (int expected = 0x7F; expected >= 0; --expected) {
        auto next = FractionalIndex::new_before(k);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->to_string(), fractional_index::bytes_to_hex(Bytes{std::uint8_t(expected), 0x80}));
        k = *next;
    }
    EXPECT_EQ(hex_of(FractionalIndex::new_before(k)), "007F80");
}

TEST(FractionalIndex, RepeatedAfterGrowsOnlyAfterFF) {
    FractionalIndex k;
    for (int expected = 0x81; expected <= 0xFF; ++expected) {
        k = FractionalIndex::new_after(k);
        EXPECT_EQ(k.to_string(), fractional_index::bytes_to_hex(Bytes{std::uint8_t(expected), 0x80}));
    }
    EXPECT_EQ(FractionalIndex::new_after(k).to_string(), "FF8180");
}

TEST(FractionalIndex, NoRoomAtTheLimitsIsAnOutcomeNotACrash) {
    EXPECT_FALSE(FractionalIndex::new_before(FractionalIndex::from_bytes({})));
    EXPECT_FALSE(FractionalIndex::new_before(FractionalIndex::from_bytes({0, 0, 0})));
    const FractionalIndex zero = FractionalIndex::from_bytes({0});
    EXPECT_FALSE(FractionalIndex::new_key(nullptr, &zero));
    // After an all-0xFF or empty key there is always a key: the key itself, terminated.
    EXPECT_EQ(FractionalIndex::new_after(FractionalIndex::from_bytes({0xFF, 0xFF})).to_string(), "FFFF80");
    EXPECT_EQ(FractionalIndex::new_after(FractionalIndex::from_bytes({})).to_string(), "80");
    EXPECT_EQ(fractional_index::new_before({}), std::nullopt);
}

TEST(FractionalIndex, GenerateEvenly) {
    auto three = FractionalIndex::generate_n_evenly(nullptr, nullptr, 3);
    ASSERT_TRUE(three);
    ASSERT_EQ(three->size(), 3u);
    EXPECT_EQ((*three)[0].to_string(), "7F80");
    EXPECT_EQ((*three)[1].to_string(), "80");
    EXPECT_EQ((*three)[2].to_string(), "8180");

    FractionalIndex lo = key("8180");
    FractionalIndex hi = key("80");
    auto none = FractionalIndex::generate_n_evenly(&lo, &hi, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(FractionalIndex::generate_n_evenly(&lo, &hi, 1));

    FractionalIndex a = key("1080");
    FractionalIndex b = key("1180");
    for (std::size_t n : {1u, 2u, 7u, 64u, 300u}) {
        auto keys = FractionalIndex::generate_n_evenly(&a, &b, n);
        ASSERT_TRUE(keys) << n;
        ASSERT_EQ(keys->size(), n);
        EXPECT_LT(a, keys->front());
        EXPECT_LT(keys->back(), b);
        EXPECT_TRUE(std::adjacent_find(keys->begin(), keys->end(),
                                       [](const auto& x, const auto& y) { return !(x < y); }) == keys->end())
            << n;
    }
}

TEST(FractionalIndex, HexText) {
    EXPECT_EQ(key("0A80").to_string(), "0A80");
    EXPECT_EQ(key("0a80"), key("0A80"));
    EXPECT_EQ(key("801").to_string(), "80");
    EXPECT_EQ(key("").size(), 0u);
    EXPECT_EQ(key("+A80").to_string(), "0A80");
    std::ostringstream os;
    os << key("00ff7f");
    EXPECT_EQ(os.str(), "00FF7F");
    EXPECT_EQ(fractional_index::bytes_to_hex(Bytes{0x0A, 0x80}), "0A80");
}

TEST(FractionalIndex, HexTextThatIsNotHexIsRefused) {
    for (std::string_view bad : {"zz", "8g", "g8", "80 1", "-1", "+-", "++", "0x80", "8\xC3\xA9", "\xC3\xA9",
                                 "80\xE2\x82\xAC", " 8"}) {
        auto k = FractionalIndex::from_hex_string(bad);
        ASSERT_FALSE(k.has_value()) << bad;
        EXPECT_EQ(k.error().kind, FractionalIndexError::Kind::InvalidHex);
        EXPECT_FALSE(k.error().message.empty());
    }
}

TEST(FractionalIndex, HexFuzzNeverCrashesAndRoundTrips) {
    std::mt19937 rng(0xF1DE);
    const std::string alphabet = "0123456789abcdefABCDEF+- xg\x80\xC3";
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 12, '0');
        for (auto& c : text) {
            c = alphabet[rng() % alphabet.size()];
        }
        auto k = FractionalIndex::from_hex_string(text);
        if (k) {
            EXPECT_EQ(k->size(), text.size() / 2) << text;
            auto back = FractionalIndex::from_hex_string(k->to_string());
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(*back, *k) << text;
        }
    }
}

TEST(FractionalIndex, JitteredKeys) {
    ScriptedWords words{{0x1234, 0xABCDEF99}};
    auto k = FractionalIndex::new_jittered(nullptr, nullptr, words, 2);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->to_string(), "803499");
    EXPECT_EQ(words.next, 2u);

    ScriptedWords none{{}};
    auto plain = FractionalIndex::new_jittered(nullptr, nullptr, none, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, FractionalIndex());
    EXPECT_FALSE(plain->shares_bytes_with(FractionalIndex()));

    FractionalIndex lo = key("1080");
    FractionalIndex hi = key("2080");
    ScriptedWords w{{7}};
    EXPECT_EQ(hex_of(FractionalIndex::new_jittered(&lo, &hi, w, 1)), "188007");
    ScriptedWords w2{{}};
    EXPECT_FALSE(FractionalIndex::new_jittered(&hi, &lo, w2, 1));
}

TEST(FractionalIndex, JitteredEvenlyDrawsInCreationOrder) {
    // Middle key first, then its lower half, then its upper half.
    ScriptedWords words{{0xB0, 0xA0, 0xC0}};
    auto keys = FractionalIndex::generate_n_evenly_jittered(nullptr, nullptr, 3, words, 1);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 3u);
    EXPECT_EQ((*keys)[1].to_string(), "80B0");
    EXPECT_LT((*keys)[0], (*keys)[1]);
    EXPECT_LT((*keys)[1], (*keys)[2]);
    EXPECT_EQ((*keys)[0].as_bytes().back(), 0xA0);
    EXPECT_EQ((*keys)[2].as_bytes().back(), 0xC0);
}

// Inserting at random places of a sibling list: without jitter there is
// always a key strictly between the neighbours; with jitter the neighbours can
// be keys the scan has no key between (the tree state then makes one), and any
// key given lies strictly between.
TEST(FractionalIndex, RandomInsertionsAgainstSortedModel) {
    for (std::uint8_t jitter : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(3)}) {
        const unsigned seed = 1234u + jitter;
        std::mt19937 pick(seed);
        ChaCha12Rng gen = ChaCha12Rng::seed_from_u64(seed);
        std::vector<FractionalIndex> model;
        for (int step = 0; step < 1500; ++step) {
            std::size_t pos = model.empty() ? 0 : pick() % (model.size() + 1);
            const FractionalIndex* lo = pos > 0 ? &model[pos - 1] : nullptr;
            const FractionalIndex* hi = pos < model.size() ? &model[pos] : nullptr;
            auto k = jitter == 0 ? FractionalIndex::new_key(lo, hi)
                                 : FractionalIndex::new_jittered(lo, hi, gen, jitter);
            if (!k && jitter > 0) {
                ASSERT_TRUE(lo && hi) << "seed " << seed << " step " << step;
                continue;
            }
            ASSERT_TRUE(k) << "seed " << seed << " step " << step << " " << (lo ? lo->to_string() : "-")
                           << " " << (hi ? hi->to_string() : "-");
            if (lo) {
                ASSERT_LT(*lo, *k) << "seed " << seed << " step " << step;
            }
            if (hi) {
                ASSERT_LT(*k, *hi) << "seed " << seed << " step " << step;
            }
            model.insert(model.begin() + std::ptrdiff_t(pos), *k);
        }
        EXPECT_TRUE(std::adjacent_find(model.begin(), model.end(),
                                       [](const auto& a, const auto& b) { return !(a < b); }) == model.end());
    }
}

// Arbitrary bytes from outside: any key given must lie strictly between.
TEST(FractionalIndex, RandomOutsideBytesNeverGiveMisorderedKeys) {
    std::mt19937 rng(77);
    const std::uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        auto random_bytes = [&] {
            Bytes b(rng() % 5);
            for (auto& x : b) {
                x = rng() % 2 ? interesting[rng() % 7] : std::uint8_t(rng());
            }
            return b;
        };
        FractionalIndex lo = FractionalIndex::from_bytes(random_bytes());
        FractionalIndex hi = FractionalIndex::from_bytes(random_bytes());
        auto k = FractionalIndex::new_between(lo, hi);
        if (k) {
            ASSERT_LT(lo, *k) << lo << " " << hi << " -> " << *k;
            ASSERT_LT(*k, hi) << lo << " " << hi << " -> " << *k;
        }
        auto after = FractionalIndex::new_after(lo);
        ASSERT_LT(lo, after) << lo;
        auto before = FractionalIndex::new_before(hi);
        if (before) {
            ASSERT_LT(*before, hi) << hi;
        }
        auto spread = FractionalIndex::generate_n_evenly(&lo, &hi, 1 + rng() % 6);
        if (spread) {
            ASSERT_LT(lo, spread->front());
            ASSERT_LT(spread->back(), hi);
        }
    }
}

TEST(FractionalIndex, OrderingIsByteWise) {
    EXPECT_LT(key("80"), key("8000"));
    EXPECT_LT(key("7F"), key("80"));
    EXPECT_LT(key(""), key("00"));
    EXPECT_EQ(key("1080"), FractionalIndex::from_bytes({0x10, 0x80}));
}

} // namespace
} // namespace kivo
