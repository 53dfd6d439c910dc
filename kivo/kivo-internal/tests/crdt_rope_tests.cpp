#include "kivo-internal/richtext/crdt_rope_trait.h"
#include "kivo-internal/richtext/tracker/crdt_rope.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace kivo {
namespace {

FugueSpan text_span(PeerID peer, Counter counter, std::uint32_t start, std::uint32_t end) {
    FugueSpan s;
    s.id = IdFull(peer, counter, Lamport(counter));
    s.real_id = CompactId::make(peer, counter);
    s.content = RichtextChunk::new_text(start, end);
    return s;
}

std::vector<btree::LeafIndex> leaves(const CrdtRopeTree& tree) {
    std::vector<btree::LeafIndex> out;
    for (auto l = tree.first_leaf(); l; l = tree.next_leaf(*l)) {
        out.push_back(*l);
    }
    return out;
}

CrdtRopeStatusUpdate update(btree::LeafIndex leaf, std::uint64_t start, std::uint64_t end, std::int16_t del,
                            std::optional<bool> future = std::nullopt) {
    return CrdtRopeStatusUpdate{leaf, start, end, CrdtRopeStatusArg{IdSpan(1, 0, 1), del, future}};
}

TEST(CrdtRope, OverlappingUpdatesCutTheSpan) {
    CrdtRopeTree tree;
    tree.push(text_span(1, 0, 0, 5));
    const auto leaf = *tree.first_leaf();
    const auto out = update_crdt_rope_statuses(tree, {update(leaf, 0, 3, 1), update(leaf, 2, 5, 1)}, false);
    tree.check();
    ASSERT_EQ(out.size(), 2u);
    const auto all = leaves(tree);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], leaf);
    EXPECT_EQ(out[0], all[1]);
    EXPECT_EQ(out[1], all[2]);
    EXPECT_EQ(tree.get_elem(all[0]).content, RichtextChunk::new_text(0, 2));
    EXPECT_EQ(tree.get_elem(all[0]).status.delete_times, 1);
    EXPECT_EQ(tree.get_elem(all[1]).content, RichtextChunk::new_text(2, 3));
    EXPECT_EQ(tree.get_elem(all[1]).status.delete_times, 2);
    EXPECT_EQ(tree.get_elem(all[2]).status.delete_times, 1);
    EXPECT_EQ(tree.get_elem(all[2]).id.counter, 3);
    EXPECT_EQ(tree.root_cache().len, 0);
}

TEST(CrdtRope, WholeSpanUpdateAndEmptyBatch) {
    CrdtRopeTree tree;
    tree.push(text_span(1, 0, 0, 4));
    const auto leaf = *tree.first_leaf();
    EXPECT_TRUE(update_crdt_rope_statuses(tree, {update(leaf, 0, 4, 0, true)}, false).empty());
    EXPECT_TRUE(tree.get_elem(leaf).status.future);
    EXPECT_EQ(tree.root_cache().len, 0);
    EXPECT_TRUE(update_crdt_rope_statuses(tree, {}, false).empty());
    tree.check();
    EXPECT_THROW((void)update_crdt_rope_statuses(tree, {update(leaf, 0, 4, 0), update(leaf, 4, 4, 0)}, false),
                 InternalError);
}

TEST(CrdtRope, RecordedDiffStatusLeavesStatusAlone) {
    CrdtRopeTree tree;
    tree.push(text_span(1, 0, 0, 4));
    tree.push(text_span(2, 0, 4, 6));
    const auto all = leaves(tree);
    (void)update_crdt_rope_statuses(tree, {update(all[0], 0, 4, 1)}, true);
    EXPECT_EQ(tree.root_cache(), (CrdtRopeCache{6, 1}));
    EXPECT_EQ(tree.get_elem(all[0]).status.delete_times, 0);
    EXPECT_EQ(tree.get_elem(all[0]).diff_status->delete_times, 1);
    (void)update_crdt_rope_statuses(tree, {update(all[0], 0, 4, 1)}, true);
    EXPECT_EQ(tree.root_cache(), (CrdtRopeCache{6, 1}));
    EXPECT_EQ(tree.get_elem(all[0]).diff_status->delete_times, 2);
    tree.check();

    reset_crdt_rope_diff_statuses(tree);
    EXPECT_FALSE(tree.get_elem(all[0]).diff_status.has_value());
    // The root cache is recomputed by the next batch.
    (void)update_crdt_rope_statuses(tree, {}, true);
    EXPECT_EQ(tree.root_cache(), (CrdtRopeCache{6, 0}));
    tree.check();
}

// One-atom runs of distinct peers (so none merge), enough for several
// levels of internal nodes.
CrdtRopeTree one_atom_runs(std::uint32_t n) {
    CrdtRopeTree tree;
    for (std::uint32_t i = 0; i < n; ++i) {
        tree.push(text_span(PeerID(i + 1), 0, i, i + 1));
    }
    return tree;
}

TEST(CrdtRopeDiffWalk, UnchangedVisibilityYieldsOnlyTheEnd) {
    CrdtRopeTree tree = one_atom_runs(200);
    const auto all = leaves(tree);
    // Deleted before and after, and a diff status that matches the status:
    // both keep their visibility.
    (void)update_crdt_rope_statuses(tree, {update(all[7], 0, 1, 1)}, false);
    (void)update_crdt_rope_statuses(tree, {update(all[7], 0, 1, 1), update(all[120], 0, 1, 0)}, true);
    ASSERT_EQ(tree.root_cache().changed_num, 2);
    CrdtRopeDiff walk(tree);
    EXPECT_EQ(walk.diff_step(), std::nullopt);
    EXPECT_EQ(walk.diff_step(), std::nullopt);
}

TEST(CrdtRopeDiffWalk, RetainsTheGapBeforeEachChange) {
    CrdtRopeTree tree = one_atom_runs(200);
    const auto all = leaves(tree);
    // Run 150 is not yet inserted in the old version.
    (void)update_crdt_rope_statuses(tree, {update(all[150], 0, 1, 0, true)}, false);
    (void)update_crdt_rope_statuses(tree, {update(all[5], 0, 1, 1), update(all[150], 0, 1, 0, false)}, true);
    CrdtRopeDiff walk(tree);
    EXPECT_EQ(walk.diff_step(), CrdtRopeDelta::retain(5));
    EXPECT_EQ(walk.diff_step(), CrdtRopeDelta::delete_(1));
    // Old positions: the deleted atom still counts, the future one does not.
    EXPECT_EQ(walk.diff_step(), CrdtRopeDelta::retain(144));
    EXPECT_EQ(walk.diff_step(),
              CrdtRopeDelta::insert(RichtextChunk::new_text(150, 151), ID(151, 0), Lamport(0)));
    EXPECT_EQ(walk.diff_step(), std::nullopt);
}

TEST(CrdtRopeDiffWalk, ChangeAtTheWalksPositionNeedsNoRetain) {
    CrdtRopeTree tree;
    tree.push(text_span(1, 0, 0, 5));
    FugueSpan anchor = text_span(2, 0, 0, 0);
    anchor.content = RichtextChunk{RichtextChunk::START_STYLE_ANCHOR, 3};
    tree.push(anchor);
    FugueSpan unknown = text_span(3, 0, 0, 0);
    unknown.content = RichtextChunk::new_unknown(4);
    tree.push(unknown);
    const auto all = leaves(tree);
    ASSERT_EQ(all.size(), 3u);
    // A Delete moves the position past the deleted atoms; the anchor counts
    // one atom and the unknown run its stored length.
    (void)update_crdt_rope_statuses(
        tree, {update(all[0], 0, 5, 1), update(all[1], 0, 1, 1), update(all[2], 0, 4, 1)}, true);
    EXPECT_EQ(CrdtRopeDiff(tree).collect(),
              (std::vector<CrdtRopeDelta>{CrdtRopeDelta::delete_(5), CrdtRopeDelta::delete_(1),
                                          CrdtRopeDelta::delete_(4)}));
}

TEST(CrdtRope, RandomStatusUpdatesAgainstAtomModel) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        CrdtRopeTree tree;
        std::vector<Status> status;
        std::vector<std::optional<Status>> diff;
        std::uint32_t content = 0;
        const int spans = 5 + int(rng() % 60);
        for (int i = 0; i < spans; ++i) {
            const std::uint32_t n = 1 + rng() % 6;
            tree.push(text_span(PeerID(i + 1), 0, content, content + n));
            content += n;
            status.resize(content);
            diff.resize(content);
        }
        for (int round = 0; round < 25; ++round) {
            const bool record = rng() % 3 == 0;
            if (rng() % 7 == 0) {
                reset_crdt_rope_diff_statuses(tree);
                diff.assign(diff.size(), std::nullopt);
            }
            const auto all = leaves(tree);
            std::vector<std::uint64_t> starts;
            std::uint64_t pos = 0;
            for (auto l : all) {
                starts.push_back(pos);
                pos += tree.get_elem(l).rle_len();
            }
            std::vector<CrdtRopeStatusUpdate> ups;
            const int k = 1 + int(rng() % 6);
            for (int i = 0; i < k; ++i) {
                const std::size_t li = rng() % all.size();
                const std::uint64_t len = tree.get_elem(all[li]).rle_len();
                std::uint64_t a = rng() % len, b = rng() % len + 1;
                if (a >= b) {
                    std::swap(a, b);
                    b = std::max(b, a + 1);
                }
                std::optional<bool> fut;
                if (rng() % 4 == 0) {
                    fut = rng() % 2 == 0;
                }
                const auto del = std::int16_t(int(rng() % 3) - 1);
                ups.push_back(update(all[li], a, b, del, fut));
                for (std::uint64_t atom = starts[li] + a; atom < starts[li] + b; ++atom) {
                    Status* t = &status[atom];
                    if (record) {
                        if (!diff[atom]) {
                            diff[atom] = status[atom];
                        }
                        t = &*diff[atom];
                    }
                    if (fut) {
                        t->future = *fut;
                    }
                    t->delete_times = std::int16_t(t->delete_times + del);
                }
            }
            (void)update_crdt_rope_statuses(tree, std::move(ups), record);
            tree.check();
            std::size_t atom = 0;
            std::int32_t visible = 0;
            tree.for_each([&](const FugueSpan& s) {
                for (std::uint64_t i = 0; i < s.rle_len(); ++i, ++atom) {
                    ASSERT_EQ(s.status, status[atom]) << "seed=" << seed << " atom=" << atom;
                    ASSERT_EQ(s.diff_status, diff[atom]) << "seed=" << seed << " atom=" << atom;
                    ASSERT_EQ(s.content.start + i, atom);
                    visible += status[atom].is_activated() ? 1 : 0;
                }
            });
            EXPECT_EQ(atom, status.size());
            EXPECT_EQ(tree.root_cache().len, visible) << "seed=" << seed;
        }
    }
}

TEST(CrdtRope, TrackerDeletionReportsOnlyVisibleSpans) {
    CrdtRopeTree tree;
    tree.push(text_span(1, 0, 0, 3));
    FugueSpan hidden = text_span(2, 0, 3, 5);
    hidden.status.delete_times = 1;
    tree.push(hidden);
    FugueSpan placeholder = text_span(3, 0, 5, 9);
    placeholder.real_id.reset();
    tree.push(placeholder);
    const auto all = leaves(tree);
    ASSERT_EQ(tree.root_cache().len, 7);

    std::vector<FugueSpan> seen;
    TrackerDeleteStep step{ID(9, 100), [&](const FugueSpan& s) { seen.push_back(s); }};
    // From inside the first span to inside the last one.
    const auto created = tree.update_range(btree::Cursor{all[0], 1}, btree::Cursor{all[2], 3}, step);
    tree.check();
    EXPECT_EQ(created.size(), 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].content, RichtextChunk::new_text(1, 3));
    EXPECT_EQ(seen[0].status.delete_times, 0);
    EXPECT_EQ(seen[1].content, RichtextChunk::new_text(5, 8));
    EXPECT_EQ(step.next_id, ID(9, 105));
    EXPECT_EQ(tree.root_cache().len, 2);
    // The placeholder part got the id the deletion named it by.
    bool found = false;
    tree.for_each([&](const FugueSpan& s) {
        if (s.content == RichtextChunk::new_text(5, 8)) {
            found = true;
            EXPECT_EQ(s.status.delete_times, 1);
            ASSERT_TRUE(s.real_id.has_value());
            EXPECT_EQ(s.real_id->to_id(), ID(9, 102));
        }
    });
    EXPECT_TRUE(found);
}

TEST(CrdtRope, TrackerDeletionOfAReservedCounterStops) {
    CrdtRopeTree tree;
    FugueSpan s = text_span(1, 0, 0, 2);
    s.real_id.reset();
    tree.push(s);
    const auto leaf = *tree.first_leaf();
    TrackerDeleteStep step{ID(1, 2147483647), nullptr};
    EXPECT_THROW((void)tree.update_range(btree::Cursor{leaf, 0}, btree::Cursor{leaf, 2}, step),
                 InternalError);
}

TEST(FugueSpan, SliceKeepsRunsMergeable) {
    FugueSpan s = text_span(4, 10, 100, 106);
    FugueSpan right = s.split(2);
    EXPECT_EQ(s.content, RichtextChunk::new_text(100, 102));
    EXPECT_EQ(right.id, IdFull(4, 12, 12));
    EXPECT_EQ(right.real_id->to_id(), ID(4, 12));
    ASSERT_TRUE(right.origin_left.has_value());
    EXPECT_EQ(right.origin_left->to_id(), ID(4, 11));
    ASSERT_TRUE(s.can_merge(right));
    FugueSpan left = s;
    left.merge_right(right);
    EXPECT_EQ(left.content, RichtextChunk::new_text(100, 106));
    right.merge_left(s);
    EXPECT_EQ(right.id, IdFull(4, 10, 10));
    EXPECT_EQ(right.content, RichtextChunk::new_text(100, 106));

    FugueSpan other = s._slice(1, 2);
    other.status.delete_times = 1;
    EXPECT_FALSE(s._slice(0, 1).can_merge(other));

    const RichtextChunk unknown = RichtextChunk::new_unknown(5);
    EXPECT_EQ(unknown.len(), 5u);
    EXPECT_EQ(unknown._slice(1, 4), RichtextChunk::new_unknown(3));
    EXPECT_THROW((void)unknown._slice(0, 6), InternalError);
    const RichtextChunk anchor{RichtextChunk::START_STYLE_ANCHOR, 7};
    EXPECT_EQ(anchor.len(), 1u);
    EXPECT_EQ(anchor._slice(0, 1), anchor);
    EXPECT_THROW((void)anchor._slice(0, 0), InternalError);
    EXPECT_THROW((void)RichtextChunk::new_text(0, 3)._slice(1, 4), InternalError);
}

TEST(CrdtRope, ActiveLenQueriesAgainstAtomModel) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        CrdtRopeTree tree;
        std::vector<std::uint64_t> visible_atoms; // global positions of the visible atoms
        std::uint32_t content = 0;
        const int spans = 1 + int(rng() % 80);
        for (int i = 0; i < spans; ++i) {
            const std::uint32_t n = 1 + rng() % 4;
            FugueSpan s = text_span(PeerID(i + 1), 0, content, content + n);
            const unsigned kind = rng() % 4;
            s.status.delete_times = kind == 1 ? 1 : 0;
            s.status.future = kind == 2;
            if (s.status.is_activated()) {
                for (std::uint32_t k = 0; k < n; ++k) {
                    visible_atoms.push_back(content + k);
                }
            }
            tree.push(s);
            content += n;
        }
        const auto global = [&](const btree::Cursor& c) {
            return tree.get_elem(c.leaf).content.start + c.offset;
        };
        const auto total = std::int32_t(visible_atoms.size());
        ASSERT_EQ(tree.root_cache().len, total);
        for (std::int32_t t = 0; t <= total; ++t) {
            SCOPED_TRACE("seed=" + std::to_string(seed) + " target=" + std::to_string(t));
            const auto [r, qr] = tree.query<ActiveLenQueryPreferRight>(t);
            ASSERT_TRUE(r.has_value());
            if (t < total) {
                EXPECT_TRUE(r->found);
                EXPECT_EQ(global(r->cursor), visible_atoms[std::size_t(t)]);
            } else {
                EXPECT_FALSE(r->found);
            }
            const auto [l, ql] = tree.query<ActiveLenQueryPreferLeft>(t);
            ASSERT_TRUE(l.has_value());
            if (t == 0) {
                EXPECT_EQ(l->cursor.leaf, *tree.first_leaf());
                EXPECT_EQ(l->cursor.offset, 0u);
            } else {
                EXPECT_EQ(global(l->cursor), visible_atoms[std::size_t(t - 1)] + 1);
                EXPECT_GE(l->cursor.offset, 1u);
            }
        }
    }
}

// ---- the rope's own edits ----

std::optional<btree::LeafIndex> no_find(ID) {
    return std::nullopt;
}

FugueSpan new_run(PeerID peer, Counter counter, std::uint32_t start, std::uint32_t end) {
    FugueSpan s = text_span(peer, counter, start, end);
    return s;
}

TEST(CrdtRopeEdits, OriginsOfInsertions) {
    CrdtRope rope;
    EXPECT_THROW((void)rope.insert(1, new_run(1, 0, 0, 3), no_find), InternalError);
    const auto first = rope.insert(0, new_run(1, 0, 0, 3), no_find);
    EXPECT_TRUE(first.splits.empty());
    // At position 0 of a non-empty rope: no left origin, the first atom on
    // the right.
    const auto front = rope.insert(0, new_run(2, 0, 3, 4), no_find);
    const FugueSpan& f = rope.tree().get_elem(front.leaf);
    EXPECT_FALSE(f.origin_left.has_value());
    EXPECT_EQ(f.origin_right->to_id(), ID(1, 0));
    // Delete the last atom of peer 1's run, then insert at the end of the
    // visible text: before the deleted atom, which becomes the right origin.
    (void)rope.delete_(ID(1, 2), 3, 1, false, nullptr);
    EXPECT_EQ(rope.len(), 3);
    const auto end = rope.insert(3, new_run(3, 0, 4, 6), no_find);
    const FugueSpan& e = rope.tree().get_elem(end.leaf);
    EXPECT_EQ(e.origin_left->to_id(), ID(1, 1));
    EXPECT_EQ(e.origin_right->to_id(), ID(1, 2));
    const auto all = rope.tree().to_vec();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].id.peer, 3u);
    EXPECT_EQ(all[3].status.delete_times, 1);
    // Continuing a run merges into it.
    const auto more = rope.insert(5, new_run(3, 2, 6, 7), no_find);
    EXPECT_EQ(more.leaf, end.leaf);
    EXPECT_EQ(rope.tree().get_elem(end.leaf).content, RichtextChunk::new_text(4, 7));
}

TEST(CrdtRopeEdits, ConcurrentRunsWithTheSameOriginsOrderByPeer) {
    for (const bool seven_first : {false, true}) {
        CrdtRope rope;
        (void)rope.insert(0, new_run(1, 0, 0, 2), no_find);
        auto concurrent = [&](PeerID peer, std::uint32_t content) {
            FugueSpan s = new_run(peer, 0, content, content + 2);
            auto r = rope.insert(1, s, no_find);
            // The other peer's run is not in this run's version.
            return r.leaf;
        };
        btree::LeafIndex a = concurrent(seven_first ? 7 : 3, 10);
        // Make the first run future, as a checkout to the second's version
        // would, then insert the second at the same place.
        (void)rope.update({StatusUpdate{a, IdSpan(seven_first ? 7 : 3, 0, 2), 0, true}}, false);
        (void)concurrent(seven_first ? 3 : 7, 20);
        (void)rope.update({StatusUpdate{a, IdSpan(seven_first ? 7 : 3, 0, 2), 0, false}}, false);
        std::vector<PeerID> order;
        rope.tree().for_each([&](const FugueSpan& s) { order.push_back(s.id.peer); });
        EXPECT_EQ(order, (std::vector<PeerID>{1, 3, 7, 1})) << "seven_first=" << seven_first;
    }
}

TEST(CrdtRopeEdits, DeletionOverHiddenRunsReportsOnlyVisibleAtoms) {
    CrdtRope rope;
    (void)rope.insert(0, new_run(1, 0, 0, 4), no_find);
    (void)rope.insert(2, new_run(2, 0, 4, 6), no_find);
    (void)rope.delete_(ID(2, 0), 2, 2, false, nullptr); // hide peer 2's run
    ASSERT_EQ(rope.len(), 4);
    std::vector<FugueSpan> seen;
    const auto cut = rope.delete_(ID(8, 0), 1, 2, false, [&](const FugueSpan& s) { seen.push_back(s); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].content, RichtextChunk::new_text(1, 2));
    EXPECT_EQ(seen[1].content, RichtextChunk::new_text(2, 3));
    EXPECT_EQ(rope.len(), 2);
    EXPECT_EQ(cut.size(), 2u);
    rope.tree().check();
    // Reversed: removed from the highest position down, one at a time.
    std::vector<std::uint32_t> starts;
    (void)rope.delete_(ID(8, 5), 0, 2, true, [&](const FugueSpan& s) { starts.push_back(s.content.start); });
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{3, 0}));
    EXPECT_EQ(rope.len(), 0);
}

TEST(CrdtRopeEdits, ChunkSlices) {
    EXPECT_EQ(RichtextChunk::new_text(5, 8)._slice(1, 3), RichtextChunk::new_text(6, 8));
    EXPECT_EQ(RichtextChunk::new_unknown(10)._slice(2, 5), RichtextChunk::new_unknown(3));
    std::ostringstream os;
    os << RichtextChunk{RichtextChunk::END_STYLE_ANCHOR, 4};
    EXPECT_EQ(os.str(), "RichtextChunk { value: StyleAnchor { id: 4, anchor_type: End } }");
}

} // namespace
} // namespace kivo
