#include "kivo-internal/richtext/tracker.h"
#include "tracker_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo {
namespace {

using tracker_test::ContentStore;
using tracker_test::text_at;
using tracker_test::text_of;
using tracker_test::visible_atoms;
constexpr PeerID PH = Tracker::PLACEHOLDER_PEER;

std::vector<FugueSpan> runs(const Tracker& t) {
    return t.rope().tree().to_vec();
}

std::vector<CrdtRopeDelta> diff(Tracker& t, const VersionVector& from, const VersionVector& to) {
    return t.diff(from, to).collect();
}

TEST(Tracker, NewTrackerHoldsThePlaceholder) {
    Tracker t = Tracker::new_with_placeholder();
    const auto all = runs(t);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, IdFull(PH, 0, 0));
    EXPECT_FALSE(all[0].real_id.has_value());
    EXPECT_TRUE(all[0].status.is_activated());
    EXPECT_EQ(all[0].content, RichtextChunk::new_unknown(1073741823));
    EXPECT_EQ(t.rope().len(), 1073741823);
    EXPECT_TRUE(t.applied_vv().empty());
    EXPECT_TRUE(t.current_vv().empty());
    EXPECT_EQ(t.id_to_cursor().fragments(PH)->size(), 1u);
}

TEST(Tracker, InsertInsideThePlaceholderSplitsIt) {
    Tracker t;
    ContentStore store;
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 5, store.add("abc"));
    t.check();
    const auto all = runs(t);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].content, RichtextChunk::new_unknown(5));
    EXPECT_EQ(all[1].origin_left->to_id(), ID(PH, 4));
    EXPECT_EQ(all[1].origin_right->to_id(), ID(PH, 5));
    EXPECT_EQ(all[1].real_id->to_id(), ID(1, 0));
    EXPECT_EQ(all[2].id.counter, 5);
    EXPECT_EQ(t.id_to_cursor().get_insert(ID(PH, 5)), t.id_to_cursor().get_insert(ID(PH, 1000)));
    EXPECT_NE(t.id_to_cursor().get_insert(ID(PH, 4)), t.id_to_cursor().get_insert(ID(PH, 5)));
    EXPECT_EQ(t.applied_vv(), (VersionVector{{1, 3}}));
    EXPECT_EQ(t.current_vv(), (VersionVector{{1, 3}}));
}

TEST(Tracker, ReappliedOperationsAreSkipped) {
    Tracker t;
    ContentStore store;
    t.checkout({}, false);
    const auto abcd = store.add("abcd");
    t.insert(IdFull(1, 0, 0), 0, abcd);
    const auto before = runs(t);
    // Applying the same insertion again changes nothing but the version.
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, abcd);
    EXPECT_EQ(runs(t).size(), before.size());
    EXPECT_EQ(t.current_vv(), (VersionVector{{1, 4}}));
    EXPECT_EQ(text_at(t, store, {{1, 4}}), "abcd");

    // An insertion of 10 atoms whose first 4 were applied inserts only the
    // last 6, at pos + 4, with counter and Lamport time advanced by 4.
    const auto rest = store.add("efghij");
    const RichtextChunk all10 = RichtextChunk::new_text(abcd.start, rest.end);
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, all10);
    t.check();
    EXPECT_EQ(t.applied_vv(), (VersionVector{{1, 10}}));
    EXPECT_EQ(text_at(t, store, {{1, 10}}), "abcdefghij");
    const auto merged = runs(t);
    ASSERT_EQ(merged.size(), 2u); // the new atoms joined the first run
    EXPECT_EQ(merged[0].content, all10);

    // A forward deletion of 5 whose first 2 were applied deletes 3 more at
    // pos with the target start advanced by 2.
    t.delete_(ID(1, 10), ID(1, 2), 2, 2, false);
    EXPECT_EQ(text_at(t, store, {{1, 12}}), "abefghij");
    t.checkout({{1, 10}}, false);
    t.delete_(ID(1, 10), ID(1, 2), 2, 5, false);
    t.check();
    EXPECT_EQ(t.applied_vv(), (VersionVector{{1, 15}}));
    EXPECT_EQ(text_at(t, store, {{1, 15}}), "abhij");
    EXPECT_EQ(text_at(t, store, {{1, 12}}), "abefghij");
}

TEST(Tracker, ReversedDeletionRemovesFromTheTop) {
    Tracker t;
    ContentStore store;
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, store.add("abcdef"));
    // The first three atoms of a backward deletion of b..e: e, d, c.
    t.delete_(ID(2, 0), ID(1, 2), 2, 3, true);
    t.check();
    EXPECT_EQ(text_at(t, store, {{1, 6}, {2, 3}}), "abf");
    // The three one-atom downward spans merged into one record.
    const auto* frags = t.id_to_cursor().fragments(2);
    ASSERT_EQ(frags->size(), 1u);
    EXPECT_EQ(std::get<IdSpan>(frags->front().cursor), IdSpan(1, 4, 1));
    // The whole deletion: the applied part is skipped, the rest keeps the
    // position and the target start.
    t.checkout({{1, 6}}, false);
    t.delete_(ID(2, 0), ID(1, 1), 1, 4, true);
    t.check();
    EXPECT_EQ(t.applied_vv(), (VersionVector{{1, 6}, {2, 4}}));
    EXPECT_EQ(text_at(t, store, {{1, 6}, {2, 4}}), "af");
    EXPECT_EQ(text_at(t, store, {{1, 6}, {2, 3}}), "abf");
}

TEST(Tracker, ConcurrentDeletionsOfOneAtomCount) {
    Tracker t;
    ContentStore store;
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, store.add("abc"));
    t.delete_(ID(2, 0), ID(1, 1), 1, 1, false);
    t.checkout({{1, 3}}, false);
    t.delete_(ID(3, 0), ID(1, 1), 1, 1, false);
    t.checkout({{1, 3}, {2, 1}, {3, 1}}, false);
    bool found = false;
    for (const auto& r : runs(t)) {
        if (r.id.peer == 1 && r.id.counter == 1) {
            EXPECT_EQ(r.status.delete_times, 2);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(text_at(t, store, {{1, 3}, {3, 1}}), "ac");
    EXPECT_EQ(text_at(t, store, {{1, 3}, {2, 1}}), "ac");
    EXPECT_EQ(text_at(t, store, {{1, 3}}), "abc");
    t.check();
}

TEST(Tracker, DiffItems) {
    Tracker t;
    ContentStore store;
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, store.add("0123456789abcdefgh"));
    const VersionVector v1{{1, 18}};
    t.delete_(ID(1, 18), ID(1, 10), 10, 4, false);
    const VersionVector v2{{1, 22}};
    EXPECT_EQ(diff(t, v1, v2),
              (std::vector<CrdtRopeDelta>{CrdtRopeDelta::retain(10), CrdtRopeDelta::delete_(4)}));
    EXPECT_TRUE(diff(t, v2, v2).empty());
    EXPECT_TRUE(diff(t, v1, v1).empty());
    EXPECT_EQ(diff(t, v2, v1), (std::vector<CrdtRopeDelta>{
                                   CrdtRopeDelta::retain(10),
                                   CrdtRopeDelta::insert(RichtextChunk::new_text(10, 14), ID(1, 10), 10)}));
    // Inserted after `from` and deleted before `to`: nothing.
    t.checkout(v2, false);
    t.insert(IdFull(2, 0, 22), 3, store.add("xy"));
    t.delete_(ID(2, 2), ID(2, 0), 3, 2, false);
    EXPECT_TRUE(diff(t, v2, {{1, 22}, {2, 4}}).empty());
    // The diff statuses do not disturb later positions.
    EXPECT_EQ(text_at(t, store, {{1, 22}, {2, 2}}), "012xy3456789efgh");
    t.check();
}

TEST(Tracker, PlaceholderAtomsLearnTheirIdFromADeletion) {
    Tracker t;
    t.checkout({}, false);
    // Content that predates tracking: delete two of its atoms at 3.
    t.delete_(ID(5, 0), ID(7, 40), 3, 2, false);
    t.check();
    const VersionVector after{{5, 2}};
    EXPECT_EQ(diff(t, after, {}),
              (std::vector<CrdtRopeDelta>{
                  CrdtRopeDelta::retain(3),
                  CrdtRopeDelta::insert(RichtextChunk::new_unknown(2), ID(7, 40), std::nullopt)}));
    EXPECT_EQ(diff(t, {}, after),
              (std::vector<CrdtRopeDelta>{CrdtRopeDelta::retain(3), CrdtRopeDelta::delete_(2)}));
}

TEST(Tracker, MoveAndRetreat) {
    Tracker t;
    ContentStore store;
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, store.add("abcd"));
    // Move 'b' to the end.
    t.move_item(IdFull(1, 4, 4), ID(1, 1), 1, 3);
    t.check();
    const auto atoms = visible_atoms(t, store);
    EXPECT_EQ(text_of(atoms), "acd#");
    EXPECT_EQ(atoms.back().id, ID(1, 4));
    const VersionVector moved{{1, 5}};
    EXPECT_EQ(text_at(t, store, {{1, 4}}), "abcd");
    for (const auto& r : runs(t)) {
        if (r.content.start == RichtextChunk::MOVE_ANCHOR) {
            EXPECT_TRUE(r.status.future);
        }
    }
    EXPECT_EQ(text_at(t, store, moved), "acd#");
    // The same move again is skipped.
    t.move_item(IdFull(1, 4, 4), ID(1, 1), 1, 3);
    EXPECT_EQ(text_at(t, store, moved), "acd#");
    EXPECT_EQ(diff(t, {{1, 4}}, moved),
              (std::vector<CrdtRopeDelta>{
                  CrdtRopeDelta::retain(1), CrdtRopeDelta::delete_(1), CrdtRopeDelta::retain(2),
                  CrdtRopeDelta::insert(RichtextChunk{RichtextChunk::MOVE_ANCHOR, RichtextChunk::MOVE_ANCHOR},
                                        ID(1, 4), 4)}));
}

// Two peers type concurrently at one place; whatever arrives first, the
// runs do not interleave and the lower peer comes first.
TEST(Tracker, ConcurrentTypingDoesNotInterleave) {
    for (const bool backward : {false, true}) {
        for (const bool peer3_first : {false, true}) {
            Tracker t;
            ContentStore store;
            t.checkout({}, false);
            t.insert(IdFull(1, 0, 0), 0, store.add("ab"));
            const VersionVector base{{1, 2}};
            const auto type = [&](PeerID peer, const std::string& text) {
                t.checkout(base, false);
                VersionVector vv = base;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    t.checkout(vv, false);
                    const std::uint32_t pos = backward ? 1 : 1 + std::uint32_t(i);
                    t.insert(IdFull(peer, Counter(i), Lamport(2 + i)), pos, store.add(text.substr(i, 1)));
                    vv.insert(peer, Counter(i + 1));
                }
            };
            if (peer3_first) {
                type(3, "xyz");
                type(7, "123");
            } else {
                type(7, "123");
                type(3, "xyz");
            }
            t.check();
            const std::string got = text_at(t, store, {{1, 2}, {3, 3}, {7, 3}});
            EXPECT_EQ(got, backward ? "azyx321b" : "axyz123b") << "peer3_first=" << peer3_first;
        }
    }
}

} // namespace
} // namespace kivo
