// The operation spans between two versions, against the version vectors'
// own difference over random multi-peer histories.
#include "kivo-internal/dag/spans_between_versions.h"
#include "kivo/container.h"
#include "kivo/kivo_doc.h"

#include <gtest/gtest.h>

#include <random>

namespace kivo::facade {
namespace {

std::optional<VersionVectorDiff> spans(const KivoDoc& doc, const Frontiers& from, const Frontiers& to) {
    auto oplog = doc.core().inner().oplog.lock();
    return dag::spans_between_versions((*oplog)->dag(), from, to);
}

VersionVector vv_of(const KivoDoc& doc, const Frontiers& f) {
    auto oplog = doc.core().inner().oplog.lock();
    auto vv = (*oplog)->dag().frontiers_to_vv(f);
    EXPECT_TRUE(vv.has_value());
    return vv ? *vv : VersionVector();
}

IdSpanMap non_empty(const IdSpanMap& m) {
    IdSpanMap out;
    for (const auto& [peer, span] : m) {
        EXPECT_LE(span.start, span.end) << "peer " << peer;
        if (span.start < span.end) {
            out.emplace(peer, span);
        }
    }
    return out;
}

void syncSpansDoc(const KivoDoc& to, const KivoDoc& from) {
    auto blob = from.export_(ExportMode{ExportMode::Updates{to.oplog_vv()}});
    ASSERT_TRUE(blob.has_value());
    ASSERT_TRUE(to.import(*blob).has_value());
}

TEST(SpansBetweenVersions, OnePeersLinearHistoryAndEqualVersions) {
    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(1).has_value());
    KivoText t = doc.get_text("t");
    ASSERT_TRUE(t.insert(0, "0123456789").has_value());
    doc.commit();
    const Frontiers at5(ID(1, 5));
    const Frontiers at9(ID(1, 9));
    auto forward = spans(doc, at5, at9);
    ASSERT_TRUE(forward.has_value());
    EXPECT_TRUE(forward->left.empty());
    EXPECT_EQ(forward->right, (IdSpanMap{{1, CounterSpan(6, 10)}}));
    auto back = spans(doc, at9, at5);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->left, (IdSpanMap{{1, CounterSpan(6, 10)}}));
    EXPECT_TRUE(back->right.empty());
    auto same = spans(doc, at9, at9);
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->left.empty() && same->right.empty());
    EXPECT_FALSE(spans(doc, at9, Frontiers(ID(7, 0))).has_value());
}

TEST(SpansBetweenVersions, TwoPeersOnACommonChange) {
    KivoDoc a;
    KivoDoc b;
    ASSERT_TRUE(a.set_peer_id(1).has_value());
    ASSERT_TRUE(b.set_peer_id(2).has_value());
    ASSERT_TRUE(a.get_map("m").insert("x", KivoValue(1.0)).has_value());
    a.commit();
    syncSpansDoc(b, a);
    ASSERT_TRUE(a.get_map("m").insert("a", KivoValue(1.0)).has_value());
    a.commit();
    ASSERT_TRUE(b.get_map("m").insert("b", KivoValue(1.0)).has_value());
    b.commit();
    syncSpansDoc(a, b);
    auto d = spans(a, Frontiers(ID(1, 1)), Frontiers(ID(2, 0)));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(non_empty(d->left), (IdSpanMap{{1, CounterSpan(1, 2)}}));
    EXPECT_EQ(non_empty(d->right), (IdSpanMap{{2, CounterSpan(0, 1)}}));
    auto from_empty = spans(a, Frontiers(), a.oplog_frontiers());
    ASSERT_TRUE(from_empty.has_value());
    EXPECT_EQ(non_empty(from_empty->right), (IdSpanMap{{1, CounterSpan(0, 2)}, {2, CounterSpan(0, 1)}}));
}

// No entry comes out inverted, and the non-empty spans are what one
// version's vector holds beyond the other's.
TEST(SpansBetweenVersions, MatchTheVersionVectorDifferenceOnRandomHistories) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<KivoDoc> docs(3);
        for (std::size_t i = 0; i < docs.size(); ++i) {
            ASSERT_TRUE(docs[i].set_peer_id(PeerID(i + 1)).has_value());
        }
        std::vector<Frontiers> versions{Frontiers()};
        for (int step = 0; step < 60; ++step) {
            const KivoDoc& d = docs[rng() % docs.size()];
            if (rng() % 3 == 0) {
                syncSpansDoc(d, docs[rng() % docs.size()]);
            } else {
                ASSERT_TRUE(d.get_text("t").insert(0, std::string(1 + rng() % 3, 'x')).has_value());
                d.commit();
            }
            versions.push_back(d.oplog_frontiers());
        }
        for (const KivoDoc& d : docs) {
            for (const KivoDoc& other : docs) {
                syncSpansDoc(d, other);
            }
        }
        const KivoDoc& all = docs[0];
        for (int pair = 0; pair < 200; ++pair) {
            const Frontiers& from = versions[rng() % versions.size()];
            const Frontiers& to = versions[rng() % versions.size()];
            auto got = spans(all, from, to);
            ASSERT_TRUE(got.has_value());
            const VersionVectorDiff want = vv_of(all, from).diff(vv_of(all, to));
            EXPECT_EQ(non_empty(got->left), non_empty(want.left)) << from << " -> " << to;
            EXPECT_EQ(non_empty(got->right), non_empty(want.right)) << from << " -> " << to;
        }
    }
}

} // namespace
} // namespace kivo::facade
