// Span operations of version vectors and frontiers: small tables of cases
// for extend, shrink, missing spans, diffs, subtraction, the span-map
// helpers, and the binary forms read back (including cut and bad input).

#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kivo {
namespace version_span_ops_tests {

constexpr PeerID A = 1;
constexpr PeerID B = 2;

std::vector<IdSpan> sorted(std::vector<IdSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const IdSpan& x, const IdSpan& y) { return x.peer < y.peer; });
    return spans;
}

TEST(VersionVectorSpans, ExtendAndShrinkFollowTheNormalisedBounds) {
    struct Row {
        const char* name;
        VersionVector start;
        bool extend;
        IdSpan span;
        VersionVector want;
    };
    const std::vector<Row> rows = {
        {"extend raises", {{A, 3}}, true, IdSpan(A, 2, 7), {{A, 7}}},
        {"extend never lowers", {{A, 9}}, true, IdSpan(A, 2, 7), {{A, 9}}},
        {"extend inserts an absent peer", {}, true, IdSpan(B, 0, 4), {{B, 4}}},
        {"empty span {5, 5} reaches 6", {{A, 3}}, true, IdSpan(A, 5, 5), {{A, 6}}},
        {"backwards span {7, 3} reaches 8", {{A, 3}}, true, IdSpan(A, 7, 3), {{A, 8}}},
        {"shrink to the start", {{A, 9}}, false, IdSpan(A, 4, 9), {{A, 4}}},
        {"shrink from 0 removes the peer", {{A, 9}, {B, 1}}, false, IdSpan(A, 0, 2), {{B, 1}}},
        {"shrink above the entry changes nothing", {{A, 3}}, false, IdSpan(A, 5, 8), {{A, 3}}},
        {"shrink of an absent peer", {{A, 3}}, false, IdSpan(B, 2, 8), {{A, 3}}},
        {"shrink a backwards span", {{A, 9}}, false, IdSpan(A, 6, 3), {{A, 4}}},
    };
    for (const Row& row : rows) {
        VersionVector v = row.start;
        if (row.extend) {
            v.extend_to_include(row.span);
        } else {
            v.shrink_to_exclude(row.span);
        }
        EXPECT_EQ(v, row.want) << row.name;
        EXPECT_EQ(v.size(), row.want.size()) << row.name << ": no zero entry left behind";
    }
}

TEST(VersionVectorSpans, EndAndLastIdExtensions) {
    VersionVector v{{A, 5}};
    v.extend_to_include_end_id(ID(B, 0));
    v.extend_to_include_end_id(ID(B, -3));
    EXPECT_FALSE(v.get(B).has_value()) << "an end of 0 or below inserts nothing";
    v.extend_to_include_end_id(ID(A, 2));
    EXPECT_EQ(v.get(A), 5) << "never lowered";
    v.extend_to_include_end_id(ID(A, 8));
    EXPECT_EQ(v.get(A), 8);

    v.extend_to_include_last_id(ID(A, 7));
    EXPECT_EQ(v.get(A), 8) << "the last id 7 is already below the end 8";
    v.extend_to_include_last_id(ID(A, 8));
    EXPECT_EQ(v.get(A), 9);
    v.extend_to_include_last_id(ID(B, 0));
    EXPECT_EQ(v.get(B), 1);

    ImVersionVector im{{A, 2}};
    im.extend_to_include_last_id(ID(A, 4));
    im.extend_to_include_last_id(ID(B, 0));
    EXPECT_EQ(im, (ImVersionVector{{A, 5}, {B, 1}}));
    VersionVector w{{A, 1}};
    w.extend_to_include_vv(im);
    EXPECT_EQ(w, (VersionVector{{A, 5}, {B, 1}}));
}

TEST(VersionVectorSpans, MissingSpansDiffsAndSubtraction) {
    struct Row {
        const char* name;
        VersionVector a;
        VersionVector b;
        std::vector<IdSpan> missing; // a.get_missing_span(b)
        IdSpanMap left;              // a.diff(b).left
        IdSpanMap right;             // a.diff(b).right
        IdSpanMap sub;               // a.sub_vec(b)
    };
    const std::vector<Row> rows = {
        {"equal", {{A, 3}}, {{A, 3}}, {}, {}, {}, {}},
        {"a ahead", {{A, 5}}, {{A, 3}}, {}, {{A, {3, 5}}}, {}, {{A, {3, 5}}}},
        {"b ahead", {{A, 3}}, {{A, 5}}, {IdSpan(A, 3, 5)}, {}, {{A, {3, 5}}}, {}},
        {"concurrent",
         {{A, 4}, {B, 1}},
         {{A, 2}, {B, 6}},
         {IdSpan(B, 1, 6)},
         {{A, {2, 4}}},
         {{B, {1, 6}}},
         {{A, {2, 4}}}},
        {"peer only in a", {{A, 4}}, {}, {}, {{A, {0, 4}}}, {}, {{A, {0, 4}}}},
        {"peer only in b", {}, {{B, 2}}, {IdSpan(B, 0, 2)}, {}, {{B, {0, 2}}}, {}},
        {"zero entry only in b gives an empty missing span",
         {},
         {{B, 0}},
         {IdSpan(B, 0, 0)},
         {},
         {{B, {0, 0}}},
         {}},
        {"zero entry only in a is left out of sub_vec", {{A, 0}}, {}, {}, {{A, {0, 0}}}, {}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sorted(row.a.get_missing_span(row.b)), sorted(row.missing)) << row.name;
        const VersionVectorDiff d = row.a.diff(row.b);
        EXPECT_EQ(d.left, row.left) << row.name;
        EXPECT_EQ(d.right, row.right) << row.name;
        const VersionVectorDiff back = row.b.diff(row.a);
        EXPECT_EQ(back.left, d.right) << row.name << ": diff(b, a).left is diff(a, b).right";
        EXPECT_EQ(back.right, d.left) << row.name;
        EXPECT_EQ(row.a.sub_vec(row.b), row.sub) << row.name;

        // Going from a to b: retreat what a has beyond b, forward what b has.
        VersionVector moved = row.a;
        moved.retreat(d.left);
        moved.forward(d.right);
        EXPECT_EQ(moved, row.b) << row.name;

        // sub_iter yields exactly sub_vec's non-empty spans.
        std::vector<IdSpan> from_map;
        for (const auto& [peer, span] : row.sub) {
            if (!span.is_empty()) {
                from_map.emplace_back(peer, span);
            }
        }
        EXPECT_EQ(sorted(row.a.sub_iter(row.b)), sorted(from_map)) << row.name;
        EXPECT_EQ(sorted(row.a.diff_iter(row.b).second), sorted(row.b.sub_iter(row.a))) << row.name;
    }
    EXPECT_EQ((VersionVector{{A, 3}, {B, 0}}).to_spans(), (IdSpanMap{{A, {0, 3}}, {B, {0, 0}}}));
}

TEST(VersionVectorSpans, ForwardAndRetreatMatchAModelOnRandomVectors) {
    std::mt19937 rng(20261217);
    const auto random_vv = [&] {
        VersionVector v;
        for (PeerID p = 1; p <= 4; ++p) {
            if (rng() % 3 != 0) {
                v.insert(p, Counter(rng() % 20));
            }
        }
        return v;
    };
    for (int round = 0; round < 300; ++round) {
        const VersionVector a = random_vv();
        const VersionVector b = random_vv();
        const VersionVectorDiff d = a.diff(b);
        VersionVector moved = a;
        moved.retreat(d.left);
        moved.forward(d.right);
        ASSERT_EQ(moved, b) << "round " << round << " a " << a << " b " << b;
    }
}

TEST(VersionVectorSpans, SpanMapMergeAndSubtractStart) {
    struct Row {
        const char* name;
        IdSpanMap start;
        bool merge;
        IdSpan span;
        IdSpanMap want;
    };
    const std::vector<Row> rows = {
        {"merge inserts", {}, true, IdSpan(A, 2, 5), {{A, {2, 5}}}},
        {"merge keeps {5, 5} empty at 5", {}, true, IdSpan(A, 5, 5), {{A, {5, 5}}}},
        {"merge a backwards span", {}, true, IdSpan(A, 6, 2), {{A, {3, 7}}}},
        {"merge takes the hull, gaps included", {{A, {0, 2}}}, true, IdSpan(A, 8, 9), {{A, {0, 9}}}},
        {"merge leaves other peers", {{B, {1, 2}}}, true, IdSpan(A, 1, 2), {{A, {1, 2}}, {B, {1, 2}}}},
        {"subtract moves the start to the raw end", {{A, {0, 9}}}, false, IdSpan(A, 0, 4), {{A, {4, 9}}}},
        {"subtract below the start changes nothing", {{A, {5, 9}}}, false, IdSpan(A, 0, 4), {{A, {5, 9}}}},
        {"subtract of an absent peer", {{A, {0, 9}}}, false, IdSpan(B, 0, 4), {{A, {0, 9}}}},
    };
    for (const Row& row : rows) {
        IdSpanMap m = row.start;
        if (row.merge) {
            version::merge(m, row.span);
        } else {
            version::subtract_start(m, row.span);
        }
        EXPECT_EQ(m, row.want) << row.name;
    }
    VersionVectorDiff d;
    d.left = {{A, {1, 3}}};
    d.right = {{B, {0, 2}}};
    EXPECT_EQ(d.get_id_spans_left(), std::vector<IdSpan>{IdSpan(A, 1, 3)});
    EXPECT_EQ(d.get_id_spans_right(), std::vector<IdSpan>{IdSpan(B, 0, 2)});
}

TEST(VersionVectorSpans, ImVersionVectorRemoveClearAndCopies) {
    ImVersionVector a{{A, 3}, {B, 4}};
    ImVersionVector copy = a;
    EXPECT_EQ(a.remove(7), std::nullopt);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a.remove(A), 3);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(copy.get(A), 3) << "the copy keeps its entry";
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_TRUE(copy.includes_id(ID(B, 3)));
    EXPECT_FALSE(copy.includes_id(ID(B, 4)));
    EXPECT_FALSE(copy.includes_id(ID(9, 0)));
    EXPECT_TRUE(copy.contains_key(A));
    EXPECT_EQ(ImVersionVector::from_vv(copy.to_vv()), copy);
}

TEST(VersionVectorSpans, BinaryFormRoundTripsAndRefusesBadBytes) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ((VersionVector{{1, 1}}).encode(), (Bytes{0x01, 0x01, 0x02}));
    EXPECT_EQ(VersionVector().encode(), (Bytes{0x00}));
    const std::vector<VersionVector> round = {
        {}, {{0, 0}}, {{1, 1}}, {{PEER_ID_MAX, 2147483647}}, {{1, 5}, {1ull << 40, 9}, {3, 0}}};
    for (const VersionVector& v : round) {
        auto back = ImVersionVector::decode(v.encode());
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_EQ(back->to_vv(), v);
        EXPECT_EQ(back->encode().size(), v.encode().size());
    }
    auto trailing = ImVersionVector::decode(Bytes{0x00, 0xFF});
    ASSERT_TRUE(trailing.has_value());
    EXPECT_TRUE(trailing->empty()) << "bytes after the last entry are ignored";

    const std::vector<Bytes> bad = {
        {},                                                                       // nothing
        {0x01, 0x01},                                                             // counter missing
        {0x01},                                                                   // entry missing
        {0x01, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},                         // counter runs past 5 bytes
        {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F},                               // fifth byte above 15
        {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x02}, // peer past 64 bits
        {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x02}, // a huge count reserves nothing
    };
    for (const Bytes& b : bad) {
        auto r = ImVersionVector::decode(b);
        ASSERT_FALSE(r.has_value()) << testing::PrintToString(b);
        EXPECT_EQ(r.error().to_string(),
                  "Decode error: Version vector error. Please provide correct version.");
    }
}

TEST(FrontiersOps, KeepOneMergeWithGreaterAndListEquality) {
    Frontiers empty;
    empty.keep_one();
    EXPECT_TRUE(empty.empty());
    Frontiers single(ID(A, 5));
    single.keep_one();
    EXPECT_EQ(single, Frontiers(ID(A, 5)));
    Frontiers map(std::vector<ID>{ID(B, 1), ID(A, 9)});
    map.keep_one();
    EXPECT_TRUE(map.is_single());
    EXPECT_EQ(map.size(), 1u);

    struct Row {
        const char* name;
        Frontiers a;
        Frontiers b;
        Frontiers want;
    };
    const std::vector<Row> rows = {
        {"into empty", Frontiers(), Frontiers(ID(A, 2)), Frontiers(ID(A, 2))},
        {"empty other", Frontiers(ID(A, 2)), Frontiers(), Frontiers(ID(A, 2))},
        {"same peer keeps the larger", Frontiers(ID(A, 7)), Frontiers(ID(A, 3)), Frontiers(ID(A, 7))},
        {"same peer raised", Frontiers(ID(A, 3)), Frontiers(ID(A, 7)), Frontiers(ID(A, 7))},
        {"another peer", Frontiers(ID(A, 3)), Frontiers(ID(B, 1)),
         Frontiers(std::vector<ID>{ID(A, 3), ID(B, 1)})},
        {"single into a map", Frontiers(ID(A, 9)), Frontiers(std::vector<ID>{ID(A, 3), ID(B, 1)}),
         Frontiers(std::vector<ID>{ID(A, 9), ID(B, 1)})},
        {"map with map", Frontiers(std::vector<ID>{ID(A, 3), ID(B, 8)}),
         Frontiers(std::vector<ID>{ID(A, 5), ID(B, 1), ID(7, 0)}),
         Frontiers(std::vector<ID>{ID(A, 5), ID(B, 8), ID(7, 0)})},
    };
    for (const Row& row : rows) {
        Frontiers f = row.a;
        const Frontiers before = row.a;
        f.merge_with_greater(row.b);
        EXPECT_EQ(f, row.want) << row.name;
        EXPECT_EQ(row.a, before) << row.name << ": a shared map is not written in place";
    }

    const std::vector<ID> ab = {ID(A, 1), ID(B, 2)};
    const std::vector<ID> ba = {ID(B, 2), ID(A, 1)};
    const std::vector<ID> aab = {ID(A, 1), ID(A, 1), ID(B, 2)};
    EXPECT_TRUE(version::are_frontiers_eq(ab, ba));
    EXPECT_FALSE(version::are_frontiers_eq(ab, aab));
    EXPECT_FALSE(version::are_frontiers_eq(ab, std::vector<ID>{ID(A, 1), ID(B, 3)}));
    EXPECT_TRUE(version::are_frontiers_eq({}, {}));
}

TEST(FrontiersOps, BinaryFormSortsAndRefusesBadBytes) {
    using Bytes = std::vector<std::uint8_t>;
    // {B: 1, A: 9}: count 2, then A's id, then B's.
    EXPECT_EQ(Frontiers(std::vector<ID>{ID(B, 1), ID(A, 9)}).encode(), (Bytes{0x02, 0x01, 0x12, 0x02, 0x02}));
    EXPECT_EQ(Frontiers().encode(), (Bytes{0x00}));
    const std::vector<Frontiers> round = {Frontiers(), Frontiers(ID(A, 0)),
                                          Frontiers(std::vector<ID>{ID(PEER_ID_MAX, 3), ID(0, 2147483647)})};
    for (const Frontiers& f : round) {
        auto back = Frontiers::decode(f.encode());
        ASSERT_TRUE(back.has_value()) << f;
        EXPECT_EQ(*back, f);
    }
    const std::vector<Bytes> bad = {
        {}, {0x01}, {0x01, 0x01}, {0x02, 0x01, 0x02}, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}};
    for (const Bytes& b : bad) {
        EXPECT_FALSE(Frontiers::decode(b).has_value()) << testing::PrintToString(b);
    }
}

} // namespace version_span_ops_tests
} // namespace kivo
