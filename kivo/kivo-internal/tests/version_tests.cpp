#include "kivo-internal/version.h"

#include <gtest/gtest.h>

#include <random>

using namespace kivo;

namespace {

using Entries = std::vector<std::pair<PeerID, Counter>>;

VersionVector vv(const Entries& e) {
    VersionVector v;
    for (auto [p, c] : e) {
        v.insert(p, c);
    }
    return v;
}

ImVersionVector im(const Entries& e) {
    ImVersionVector v;
    for (auto [p, c] : e) {
        v.insert(p, c);
    }
    return v;
}

} // namespace

TEST(KivoVersion, PartialOrderTable) {
    struct Row {
        Entries a, b;
        std::optional<VvOrdering> order;
        bool equal;
    };
    const std::vector<Row> rows = {
        {{}, {}, VvOrdering::Equal, true},
        {{{1, 3}}, {{1, 3}, {2, 0}}, VvOrdering::Equal, true},
        {{{1, 0}}, {}, VvOrdering::Equal, true},
        {{}, {{1, 0}, {2, 0}}, VvOrdering::Equal, true},
        {{{1, 3}, {2, 1}}, {{1, 2}, {2, 1}}, VvOrdering::Greater, false},
        {{{1, 2}, {2, 1}}, {{1, 3}, {2, 1}}, VvOrdering::Less, false},
        {{{1, 3}}, {{2, 1}}, std::nullopt, false},
        {{{1, 3}, {2, 0}}, {{1, 3}, {2, 5}}, VvOrdering::Less, false},
        {{}, {{7, 1}}, VvOrdering::Less, false},
        {{{7, 1}}, {}, VvOrdering::Greater, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(vv(r.a).partial_cmp(vv(r.b)), r.order);
        EXPECT_EQ(im(r.a).partial_cmp(im(r.b)), r.order);
        EXPECT_EQ(vv(r.a) == vv(r.b), r.equal);
        EXPECT_EQ(im(r.a) == im(r.b), r.equal);
        const bool includes = r.order == VvOrdering::Equal || r.order == VvOrdering::Greater;
        EXPECT_EQ(vv(r.a).includes_vv(vv(r.b)), includes);
    }
}

TEST(KivoVersion, ImmutableCopiesDoNotSeeLaterInserts) {
    ImVersionVector a = im({{1, 3}});
    ImVersionVector b = a;
    b.insert(2, 4);
    EXPECT_EQ(a.get(2), std::nullopt);
    EXPECT_EQ(b.get(2), 4);
    EXPECT_EQ(b.partial_cmp(a), VvOrdering::Greater);
}

TEST(KivoVersion, RandomAgainstPointwiseModel) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 500; ++round) {
        Entries ea, eb;
        for (PeerID p = 0; p < 4; ++p) {
            if (rng() % 3 != 0) {
                ea.push_back({p, static_cast<Counter>(rng() % 3)});
            }
            if (rng() % 3 != 0) {
                eb.push_back({p, static_cast<Counter>(rng() % 3)});
            }
        }
        VersionVector a = vv(ea), b = vv(eb);
        bool ge = true, le = true;
        for (PeerID p = 0; p < 4; ++p) {
            const Counter ca = a.get(p).value_or(0), cb = b.get(p).value_or(0);
            ge &= ca >= cb;
            le &= ca <= cb;
        }
        std::optional<VvOrdering> expect;
        if (ge && le) {
            expect = VvOrdering::Equal;
        } else if (ge) {
            expect = VvOrdering::Greater;
        } else if (le) {
            expect = VvOrdering::Less;
        }
        ASSERT_EQ(a.partial_cmp(b), expect) << "seed " << seed;
        ASSERT_EQ(im(ea).partial_cmp(im(eb)), expect) << "seed " << seed;
        ASSERT_EQ(a == b, ge && le) << "seed " << seed;
    }
}
