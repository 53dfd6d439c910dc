#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>

namespace kivo {
namespace {

TEST(VersionRange, Membership) {
    VersionRange r;
    r.insert(1, 0, 5);
    EXPECT_TRUE(r.contains_id(ID(1, 0)));
    EXPECT_TRUE(r.contains_id(ID(1, 4)));
    EXPECT_FALSE(r.contains_id(ID(1, 5)));
    EXPECT_FALSE(r.contains_id(ID(2, 0)));

    // The reversed span 7 -> 2 covers 3..7.
    const IdSpan reversed(1, 7, 2);
    VersionRange a;
    a.insert(1, 3, 8);
    EXPECT_TRUE(a.contains_id_span(reversed));
    a.insert(1, 4, 8);
    EXPECT_FALSE(a.contains_id_span(reversed));

    EXPECT_FALSE(r.has_overlap_with(IdSpan(1, 5, 10)));
    EXPECT_TRUE(r.has_overlap_with(IdSpan(1, 4, 10)));
    EXPECT_FALSE(r.has_overlap_with(IdSpan(9, 0, 10)));

    r.extends_to_include_id_span(IdSpan(1, 10, 12));
    EXPECT_EQ(r.get(1), std::pair(Counter(0), Counter(12)));
    r.extends_to_include_id_span(IdSpan(2, 10, 12));
    EXPECT_EQ(r.get(2), std::pair(Counter(10), Counter(12)));
    r.clear();
    EXPECT_TRUE(r.empty());
}

TEST(VersionRange, ContainsOpsBetween) {
    const VersionRange from = VersionRange::from_vv(VersionVector{{1, 3}});
    EXPECT_EQ(from.get(1), std::pair(Counter(0), Counter(3)));
    EXPECT_FALSE(from.contains_ops_between(VersionVector{{1, 3}}, VersionVector{}));
    VersionRange wide;
    wide.insert(1, -1, 3);
    EXPECT_TRUE(wide.contains_ops_between(VersionVector{{1, 3}}, VersionVector{}));
    EXPECT_TRUE(wide.contains_ops_between(VersionVector{}, VersionVector{{1, 3}}));
    EXPECT_TRUE(VersionRange().contains_ops_between(VersionVector{{1, 3}}, VersionVector{{1, 3}}));
    EXPECT_FALSE(VersionRange().contains_ops_between(VersionVector{{1, 3}}, VersionVector{{1, 2}}));
}

TEST(VersionVectorOps, Table) {
    EXPECT_EQ((VersionVector{{1, 3}, {2, 5}}).intersection(VersionVector{{1, 7}, {3, 1}}),
              (VersionVector{{1, 3}}));
    EXPECT_TRUE((VersionVector{{1, 0}}).intersection(VersionVector{{1, 4}}).empty());
    EXPECT_TRUE((VersionVector{{1, 4}}).intersection(VersionVector{}).empty());
    EXPECT_EQ((VersionVector{{1, 5}}).intersect_span(IdSpan(1, 2, 9)), CounterSpan(2, 5));
    EXPECT_EQ((VersionVector{{1, 2}}).intersect_span(IdSpan(1, 2, 9)), std::nullopt);
    EXPECT_EQ((VersionVector{{1, 5}}).intersect_span(IdSpan(1, 8, 2)), CounterSpan(3, 5));
    EXPECT_EQ((VersionVector{{1, 3}, {2, 5}}).distance_between(VersionVector{{1, 1}, {3, 4}}), 11);
    EXPECT_TRUE((VersionVector{{1, 3}}).includes_id(ID(1, 2)));
    EXPECT_FALSE((VersionVector{{1, 3}}).includes_id(ID(1, 3)));
    EXPECT_FALSE((VersionVector{{1, 3}}).includes_id(ID(2, 0)));
    EXPECT_TRUE((VersionVector{{1, 3}}).includes_vv(VersionVector{{1, 3}}));
    EXPECT_FALSE((VersionVector{{1, 3}}).includes_vv(VersionVector{{2, 1}}));

    VersionVector m{{1, 3}};
    m.merge(VersionVector{{1, 2}, {2, 4}});
    EXPECT_EQ(m, (VersionVector{{1, 3}, {2, 4}}));
    m.extend_to_include_end_id(1, 9);
    m.extend_to_include_end_id(2, 1);
    EXPECT_EQ(m, (VersionVector{{1, 9}, {2, 4}}));
    EXPECT_EQ(m.sub_iter(VersionVector{{1, 4}}).size(), 2u);
    EXPECT_EQ(VersionVector::from_im_vv(m.to_im_vv()), m);
    EXPECT_EQ(m.iter_between(VersionVector{{3, 1}}).size(), 3u);
}

TEST(VersionVectorOps, EncodeDecodeAndCorruptInput) {
    const VersionVector v{{1, 3}, {1ull << 40, 2}, {7, 0}};
    auto back = VersionVector::decode(v.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    EXPECT_FALSE(VersionVector::decode({}));
    const Frontiers f(std::vector<ID>{ID(9, 1), ID(2, 5), ID(2, 3)});
    EXPECT_EQ(f.size(), 2u); // one id per peer, the larger counter
    EXPECT_EQ(f.encode(), (std::vector<std::uint8_t>{2, 2, 10, 9, 2}));
    EXPECT_EQ(Frontiers::decode(f.encode()), f);
    EXPECT_FALSE(Frontiers::decode({}));

    // Mutated input: an error or a value, never a crash.
    std::mt19937 rng(7);
    const std::vector<std::uint8_t> good = v.encode();
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::uint8_t> bytes = good;
        bytes[rng() % bytes.size()] ^= std::uint8_t(1u << (rng() % 8));
        if (rng() % 4 == 0) {
            bytes.resize(rng() % bytes.size());
        }
        (void)VersionVector::decode(bytes);
        (void)Frontiers::decode(bytes);
    }
}

// A version vector's counters are any 32-bit value, negative ones included:
// the engine writes such a vector, so it reads it back. Frontiers name
// operations, whose counters are never negative. Past 32 bits is refused.
TEST(VersionVectorOps, DecodeTakesEvery32BitEndAndNoNegativeOperation) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<Counter> counter; // of peer 1; none: both refuse
    };
    // Counters are zigzag varints: 1 is 02, -1 is 01, -2 is 03.
    const std::vector<Case> cases = {
        {"one entry at 1", {1, 1, 2}, 1},
        {"one entry at 0", {1, 1, 0}, 0},
        {"one entry at -1", {1, 1, 1}, -1},
        {"largest 32-bit counter", {1, 1, 0xfe, 0xff, 0xff, 0xff, 0x0f}, std::numeric_limits<Counter>::max()},
        {"smallest 32-bit counter",
         {1, 1, 0xff, 0xff, 0xff, 0xff, 0x0f},
         std::numeric_limits<Counter>::min()},
        {"2^31, past 32 bits", {1, 1, 0x80, 0x80, 0x80, 0x80, 0x10}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vv = VersionVector::decode(c.bytes);
        auto f = Frontiers::decode(c.bytes);
        ASSERT_EQ(vv.has_value(), c.counter.has_value());
        ASSERT_EQ(f.has_value(), c.counter.has_value() && *c.counter >= 0);
        if (!vv) {
            EXPECT_TRUE(vv.error().is<KivoError::DecodeVersionVectorError>()) << vv.error();
        } else {
            EXPECT_EQ(vv->get(1), c.counter);
            EXPECT_EQ(vv->encode(), c.bytes);
        }
        if (!f) {
            EXPECT_TRUE(f.error().is<KivoError::DecodeError>()) << f.error();
        } else {
            EXPECT_EQ(*f, Frontiers(ID(1, *c.counter)));
            EXPECT_EQ(f->encode(), c.bytes);
        }
    }
    EXPECT_EQ(*VersionVector::decode(std::vector<std::uint8_t>{2, 1, 2, 5, 3}),
              (VersionVector{{1, 1}, {5, -2}}));
    EXPECT_FALSE(Frontiers::decode(std::vector<std::uint8_t>{2, 1, 2, 5, 3}));
    EXPECT_EQ(*VersionVector::decode(std::vector<std::uint8_t>{0}), VersionVector{});
}

// Encoding and decoding are inverse for every version vector: random peers
// (small, large, the largest) and counters over the whole 32-bit range,
// negative ones included; and for every frontiers of operations.
TEST(VersionVectorOps, EncodeThenDecodeIsTheIdentityForRandomVersions) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const auto peer = [&]() -> PeerID {
        switch (rng() % 3) {
        case 0:
            return rng() % 8;
        case 1:
            return std::numeric_limits<PeerID>::max() - rng() % 2;
        default:
            return rng();
        }
    };
    const auto counter = [&]() -> Counter {
        switch (rng() % 3) {
        case 0:
            return Counter(std::int64_t(rng() % 9) - 4);
        case 1:
            return rng() % 2 == 0 ? std::numeric_limits<Counter>::min() : std::numeric_limits<Counter>::max();
        default:
            return Counter(std::uint32_t(rng()));
        }
    };
    for (int i = 0; i < 5000; ++i) {
        VersionVector vv;
        std::vector<ID> ids;
        const int n = int(rng() % 6);
        for (int k = 0; k < n; ++k) {
            vv.insert(peer(), counter());
            const Counter c = counter();
            ids.emplace_back(peer(), c == std::numeric_limits<Counter>::min() ? 0 : (c < 0 ? -c : c));
        }
        auto back = VersionVector::decode(vv.encode());
        ASSERT_TRUE(back) << vv;
        ASSERT_EQ(*back, vv);
        ASSERT_EQ(back->encode().size(), vv.encode().size());
        const Frontiers f(std::move(ids));
        auto f_back = Frontiers::decode(f.encode());
        ASSERT_TRUE(f_back) << f;
        ASSERT_EQ(*f_back, f);
        ASSERT_EQ(f_back->encode(), f.encode());
    }
}

// What either decoder accepts, its encoder writes back, and that decodes
// equal; frontiers hold no negative counter. Inputs are mutations of
// valid encodings (duplicated peers included) and short random strings.
TEST(VersionVectorOps, WhatDecodesEncodesBackEqual) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<std::vector<std::uint8_t>> seeds = {
        VersionVector{{1, 3}, {1ull << 40, 2}, {7, 0}}.encode(),
        Frontiers(std::vector<ID>{ID(9, 1), ID(2, 5), ID(300, 70000)}).encode(),
        {3, 1, 4, 1, 6, 2, 0},
        {0},
    };
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> bytes;
        if (i % 2 == 0) {
            bytes = seeds[rng() % seeds.size()];
            const int flips = 1 + int(rng() % 3);
            for (int k = 0; k < flips; ++k) {
                switch (rng() % 3) {
                case 0:
                    bytes[rng() % bytes.size()] ^= std::uint8_t(1u << (rng() % 8));
                    break;
                case 1:
                    bytes.insert(bytes.begin() + std::ptrdiff_t(rng() % (bytes.size() + 1)),
                                 std::uint8_t(rng()));
                    break;
                default:
                    if (bytes.size() > 1) {
                        bytes.erase(bytes.begin() + std::ptrdiff_t(rng() % bytes.size()));
                    }
                }
            }
        } else {
            bytes.resize(rng() % 12);
            for (auto& b : bytes) {
                b = std::uint8_t(rng() % 4 == 0 ? rng() : rng() % 8);
            }
        }
        if (auto vv = VersionVector::decode(bytes)) {
            ++accepted;
            auto again = VersionVector::decode(vv->encode());
            ASSERT_TRUE(again);
            ASSERT_EQ(*again, *vv);
        }
        if (auto f = Frontiers::decode(bytes)) {
            for (const ID& id : f->ids()) {
                ASSERT_GE(id.counter, 0);
            }
            auto again = Frontiers::decode(f->encode());
            ASSERT_TRUE(again);
            ASSERT_EQ(*again, *f);
        }
    }
    // The inputs reach past the first checks.
    EXPECT_GT(accepted, 100);
}

TEST(FrontiersOps, PushRemoveUpdate) {
    Frontiers f;
    f.push(ID(1, 2));
    EXPECT_TRUE(f.is_single());
    f.push(ID(2, 0));
    f.push(ID(1, 1));
    EXPECT_EQ(f, Frontiers(std::vector<ID>{ID(2, 0), ID(1, 2)}));
    EXPECT_TRUE(f.contains(ID(1, 2)));
    EXPECT_FALSE(f.contains(ID(1, 1)));
    f.remove(ID(2, 0));
    EXPECT_TRUE(f.is_single());
    f.update_frontiers_on_new_change(ID(1, 3), Frontiers(ID(1, 2)));
    EXPECT_EQ(f, Frontiers(ID(1, 3)));
    f.update_frontiers_on_new_change(ID(2, 0), Frontiers());
    EXPECT_EQ(f, Frontiers(std::vector<ID>{ID(1, 3), ID(2, 0)}));
    Frontiers copy = f;
    f.update_frontiers_on_new_change(ID(3, 0), Frontiers(ID(2, 0)));
    EXPECT_EQ(f, Frontiers(std::vector<ID>{ID(1, 3), ID(3, 0)}));
    EXPECT_EQ(copy, Frontiers(std::vector<ID>{ID(1, 3), ID(2, 0)}));
    std::ostringstream os;
    os << f;
    EXPECT_EQ(os.str(), "[3@1, 0@3]");
}

} // namespace
} // namespace kivo
