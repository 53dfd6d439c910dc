#include "kivo-internal/richtext/tracker.h"
#include "kivo-internal/richtext/tracker/id_to_cursor.h"
#include "tracker_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace kivo {
namespace {

using id_to_cursor::CursorItem;
using id_to_cursor::Insert;
using id_to_cursor::IterDelete;
using id_to_cursor::IterInsert;
using id_to_cursor::IterMove;
using tracker_test::ContentStore;
using tracker_test::text_of;
using tracker_test::visible_atoms;

btree::LeafIndex leaf_at_slot(std::uint32_t slot) {
    btree::LeafIndex l;
    l.index.slot = slot;
    return l;
}

std::string walk(const IdToCursor& index, IdSpan span) {
    std::ostringstream os;
    auto it = index.iter(span);
    while (auto item = it.next()) {
        os << *item << "; ";
    }
    // The end is sticky.
    if (it.next()) {
        os << "(more after the end)";
    }
    return os.str();
}

// Peer 1: inserted atoms [0, 5) in leaf 1, a gap, a backward deletion at
// [10, 15) that removed 20@3 down to 16@3, a move at 15, an empty deletion
// at 16, inserted atoms [20, 23) in leaf 4.
IdToCursor sample_index() {
    IdToCursor index;
    index.insert_without_split(ID(1, 0), id_to_cursor::Cursor{InsertSet(Insert{5, leaf_at_slot(1)})});
    index.insert_without_split(ID(1, 10), id_to_cursor::Cursor{IdSpan(3, 20, 15)});
    index.insert_without_split(ID(1, 15),
                               id_to_cursor::Cursor{id_to_cursor::Move{ID(2, 3), leaf_at_slot(9)}});
    index.insert_without_split(ID(1, 16), id_to_cursor::Cursor{IdSpan(3, 7, 7)});
    index.insert_without_split(ID(1, 20), id_to_cursor::Cursor{InsertSet(Insert{3, leaf_at_slot(4)})});
    return index;
}

TEST(CursorIter, Cases) {
    const IdToCursor index = sample_index();
    struct Case {
        IdSpan span;
        std::string want;
    };
    const auto leaf = [](std::uint32_t slot) {
        std::ostringstream os;
        os << leaf_at_slot(slot);
        return os.str();
    };
    const auto id_span = [](IdSpan s) {
        std::ostringstream os;
        os << s;
        return os.str();
    };
    const auto insert = [&](std::uint32_t slot, IdSpan s) {
        return "Insert { leaf: " + leaf(slot) + ", id_span: " + id_span(s) + " }; ";
    };
    const auto del = [&](IdSpan s) { return "Delete(" + id_span(s) + "); "; };
    const std::string move = "Move { from_id: " + ID(2, 3).to_string() + ", to_leaf: " + leaf(9) +
                             ", new_op_id: " + ID(1, 15).to_string() + " }; ";
    const std::vector<Case> cases = {
        {IdSpan(1, 3, 3), ""},
        {IdSpan(1, 12, 12), ""},
        {IdSpan(2, 0, 100), ""},
        {IdSpan(1, 5, 10), ""},
        {IdSpan(1, 12, 14), del(IdSpan(3, 18, 16))},
        {IdSpan(1, 0, 5), insert(1, IdSpan(1, 0, 5))},
        {IdSpan(1, 3, 12), insert(1, IdSpan(1, 3, 5)) + del(IdSpan(3, 20, 18))},
        {IdSpan(1, 15, 16), move},
        {IdSpan(1, 14, 21), del(IdSpan(3, 16, 15)) + move + insert(4, IdSpan(1, 20, 21))},
        // A backward span is walked upward: [21, 13) reads [14, 22).
        {IdSpan(1, 21, 13), del(IdSpan(3, 16, 15)) + move + insert(4, IdSpan(1, 20, 22))},
        {IdSpan(1, 16, 20), ""},
        {IdSpan(1, 23, 40), ""},
        {IdSpan(1, -5, 1), insert(1, IdSpan(1, 0, 1))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk(index, c.span), c.want) << c.span;
    }
}

// What the op with one counter did, one atom at a time.
struct Fact {
    enum class Kind { Insert, Delete, Move } kind;
    std::uint32_t leaf = 0; // Insert, Move (the anchor's leaf)
    ID id;                  // Delete: the removed id; Move: the moved element
    friend bool operator==(const Fact&, const Fact&) = default;
};

std::ostream& operator<<(std::ostream& os, const Fact& f) {
    return os << int(f.kind) << "/" << f.leaf << "/" << f.id;
}

// Random records of one peer against a per-counter model: every walk of a
// random span yields, flattened to atoms, exactly the model's facts of the
// span's counters in counter order; insert pieces come out clipped and in
// order in both forms of the insert set.
TEST(CursorIter, RandomRecordsAgainstAModel) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 60; ++round) {
        IdToCursor index;
        std::map<Counter, Fact> model;
        Counter c = Counter(rng() % 3);
        const Counter first = c;
        for (int r = 0; r < 25; ++r) {
            c += Counter(rng() % 3);
            const unsigned kind = rng() % 4;
            if (kind <= 1) {
                const std::uint32_t len = 1 + rng() % 60;
                const std::uint32_t slot = 1 + rng() % 1000;
                index.insert_without_split(ID(1, c),
                                           id_to_cursor::Cursor{InsertSet(Insert{len, leaf_at_slot(slot)})});
                for (std::uint32_t k = 0; k < len; ++k) {
                    model[Counter(c + Counter(k))] = Fact{Fact::Kind::Insert, slot, {}};
                }
                // Split the pieces often enough that big sets change form.
                const int repoints = int(rng() % (len / 2 + 1));
                for (int k = 0; k < repoints; ++k) {
                    const std::uint32_t a = rng() % len;
                    const std::uint32_t b = std::min(len, a + 1 + std::uint32_t(rng() % 4));
                    const std::uint32_t to = 1 + rng() % 1000;
                    index.update_insert(IdSpan(1, Counter(c + Counter(a)), Counter(c + Counter(b))),
                                        leaf_at_slot(to));
                    for (std::uint32_t x = a; x < b; ++x) {
                        model[Counter(c + Counter(x))].leaf = to;
                    }
                }
                c += Counter(len);
            } else if (kind == 2) {
                const Counter len = Counter(rng() % 7);
                const Counter s = Counter(100 + rng() % 50);
                const bool backward = rng() % 2;
                const IdSpan removed =
                    backward ? IdSpan(5, s, Counter(s - len)) : IdSpan(5, s, Counter(s + len));
                index.insert_without_split(ID(1, c), id_to_cursor::Cursor{removed});
                for (Counter k = 0; k < len; ++k) {
                    model[Counter(c + k)] =
                        Fact{Fact::Kind::Delete, 0, ID(5, backward ? Counter(s - k) : Counter(s + k))};
                }
                c += len;
            } else {
                const std::uint32_t slot = 1 + rng() % 1000;
                const ID from(6, Counter(rng() % 100));
                index.insert_without_split(
                    ID(1, c), id_to_cursor::Cursor{id_to_cursor::Move{from, leaf_at_slot(slot)}});
                model[c] = Fact{Fact::Kind::Move, slot, from};
                c += 1;
            }
        }
        for (int q = 0; q < 40; ++q) {
            const Counter s =
                Counter(std::int64_t(first) - 2 + std::int64_t(rng() % std::uint32_t(c - first + 4)));
            const Counter e = Counter(s + Counter(rng() % 80));
            const IdSpan span = rng() % 4 == 0 ? IdSpan(1, Counter(e - 1), Counter(s - 1)) : IdSpan(1, s, e);
            std::vector<Fact> want;
            for (auto it = model.lower_bound(s); it != model.end() && it->first < e; ++it) {
                want.push_back(it->second);
            }
            std::vector<Fact> got;
            std::int64_t last_insert_end = std::numeric_limits<std::int64_t>::min();
            auto it = index.iter(span);
            while (auto item = it.next()) {
                if (const auto* ins = std::get_if<IterInsert>(&*item)) {
                    ASSERT_LT(ins->id_span.counter.start, ins->id_span.counter.end) << "seed " << seed;
                    ASSERT_GE(ins->id_span.counter.start, s) << "seed " << seed;
                    ASSERT_LE(ins->id_span.counter.end, e) << "seed " << seed;
                    ASSERT_GE(ins->id_span.counter.start, last_insert_end) << "seed " << seed;
                    last_insert_end = ins->id_span.counter.end;
                    for (Counter k = ins->id_span.counter.start; k < ins->id_span.counter.end; ++k) {
                        got.push_back(Fact{Fact::Kind::Insert, ins->leaf.index.slot, {}});
                    }
                } else if (const auto* del = std::get_if<IterDelete>(&*item)) {
                    const auto& cs = del->id_span.counter;
                    ASSERT_NE(cs.start, cs.end) << "seed " << seed;
                    const Counter step = cs.start < cs.end ? 1 : -1;
                    for (Counter k = cs.start; k != cs.end; k += step) {
                        got.push_back(Fact{Fact::Kind::Delete, 0, ID(del->id_span.peer, k)});
                    }
                } else {
                    const auto& mv = std::get<IterMove>(*item);
                    ASSERT_GE(mv.new_op_id.counter, s) << "seed " << seed;
                    ASSERT_LT(mv.new_op_id.counter, e) << "seed " << seed;
                    got.push_back(Fact{Fact::Kind::Move, mv.to_leaf.index.slot, mv.from_id});
                }
            }
            ASSERT_FALSE(it.next()) << "seed " << seed;
            ASSERT_EQ(got, want) << "seed " << seed << " round " << round << " span " << span;
        }
    }
}

// ---- forwarding and status updates -------------------------------------------------

struct Snapshot {
    VersionVector applied;
    VersionVector current;
    std::string text;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const Tracker& t, const ContentStore& store) {
    return Snapshot{t.applied_vv(), t.current_vv(), text_of(visible_atoms(t, store))};
}

// Peer 1 types "abcde" one character per op (counters 0 to 4).
Tracker typed(ContentStore& store) {
    Tracker t;
    t.checkout({}, false);
    const std::string text = "abcde";
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        t.insert(IdFull(1, Counter(i), i), i, store.add(text.substr(i, 1)));
    }
    return t;
}

TEST(TrackerForwardIfApplied, NeverAppliedChangesNothing) {
    ContentStore store;
    Tracker t = typed(store);
    t.checkout({{1, 2}}, false);
    const Snapshot before = snapshot(t, store);
    EXPECT_FALSE(t.forward_if_applied(1, 5));
    EXPECT_FALSE(t.forward_if_applied(2, 0));
    EXPECT_EQ(snapshot(t, store), before);
}

TEST(TrackerForwardIfApplied, AlreadyCurrentChangesNothing) {
    ContentStore store;
    Tracker t = typed(store);
    t.checkout({{1, 3}}, false);
    const Snapshot before = snapshot(t, store);
    EXPECT_EQ(before.text, "abc");
    EXPECT_TRUE(t.forward_if_applied(1, 2));
    EXPECT_TRUE(t.forward_if_applied(1, 0));
    EXPECT_EQ(snapshot(t, store), before);
}

TEST(TrackerForwardIfApplied, ForwardsFromTheOldBoundUpToTheOp) {
    ContentStore store;
    Tracker t = typed(store);
    t.checkout({{1, 1}}, false);
    EXPECT_TRUE(t.forward_if_applied(1, 3));
    EXPECT_EQ(snapshot(t, store), (Snapshot{{{1, 5}}, {{1, 4}}, "abcd"}));
    t.check();

    // A peer absent from current_vv forwards from 0.
    t.checkout({}, false);
    ASSERT_FALSE(t.current_vv().get(1).has_value());
    EXPECT_TRUE(t.forward_if_applied(1, 1));
    EXPECT_EQ(snapshot(t, store), (Snapshot{{{1, 5}}, {{1, 2}}, "ab"}));
}

// A move that was applied before is only forwarded.
TEST(TrackerForwardIfApplied, IsTheFirstStepOfAMove) {
    ContentStore store;
    Tracker t = typed(store);
    t.move_item(IdFull(1, 5, 5), ID(1, 1), 1, 4);
    EXPECT_EQ(snapshot(t, store).text, "acde#");
    const std::size_t leaves = t.rope().tree().to_vec().size();
    t.checkout({{1, 5}}, false);
    EXPECT_EQ(snapshot(t, store).text, "abcde");
    t.move_item(IdFull(1, 5, 5), ID(1, 1), 1, 4);
    EXPECT_EQ(snapshot(t, store), (Snapshot{{{1, 6}}, {{1, 6}}, "acde#"}));
    EXPECT_EQ(t.rope().tree().to_vec().size(), leaves);
}

// Status updates that cover part of an element split it; the split-off
// leaves are registered for exactly the ids they hold, by the content's
// length rules.
TEST(TrackerApplyStatusUpdates, SplitLeavesAreRegistered) {
    Tracker t;
    t.checkout({}, false);
    t.insert(IdFull(1, 0, 0), 0, RichtextChunk::new_unknown(10));
    const auto old_leaf = *t.id_to_cursor().get_insert(ID(1, 0));
    t.apply_status_updates({StatusUpdate{old_leaf, IdSpan(1, 3, 10), 1, std::nullopt}}, false);
    t.check();
    const auto split = t.id_to_cursor().get_insert(ID(1, 3));
    ASSERT_TRUE(split);
    EXPECT_NE(*split, old_leaf);
    EXPECT_EQ(t.rope().tree().get_elem(*split).content, RichtextChunk::new_unknown(7));
    EXPECT_EQ(t.id_to_cursor().get_insert(ID(1, 9)), split);
    EXPECT_EQ(t.id_to_cursor().get_insert(ID(1, 2)), old_leaf);
    EXPECT_EQ(t.rope().tree().get_elem(*split).status.delete_times, 1);

    // On the diff statuses the split happens the same way; the statuses
    // themselves stay.
    t.apply_status_updates({StatusUpdate{*split, IdSpan(1, 9, 5), -1, true}}, true);
    t.check();
    const auto upper = t.id_to_cursor().get_insert(ID(1, 6));
    ASSERT_TRUE(upper);
    EXPECT_NE(*upper, *split);
    EXPECT_EQ(t.id_to_cursor().get_insert(ID(1, 5)), split);
    EXPECT_EQ(t.rope().tree().get_elem(*upper).status.delete_times, 1);
    ASSERT_TRUE(t.rope().tree().get_elem(*upper).diff_status);
    EXPECT_EQ(t.rope().tree().get_elem(*upper).diff_status->delete_times, 0);
    EXPECT_TRUE(t.rope().tree().get_elem(*upper).diff_status->future);
}

TEST(TrackerApplyStatusUpdates, ChunkLengths) {
    struct Case {
        RichtextChunk chunk;
        std::uint32_t len;
    };
    const std::vector<Case> cases = {
        {{0xFFFFFFFCu, 0}, 1}, {{0xFFFFFFFDu, 40}, 1}, {{0xFFFFFFFEu, 0xFFFFFFFEu}, 1},
        {{0xFFFFFFFFu, 7}, 7}, {{3, 10}, 7},           {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.chunk.len(), c.len) << c.chunk.start;
    }
}

} // namespace
} // namespace kivo
