#include "kivo-internal/richtext/tracker/id_to_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kivo {
namespace {

using id_to_cursor::CursorItem;
using id_to_cursor::Insert;
using id_to_cursor::IterDelete;
using id_to_cursor::IterInsert;
using id_to_cursor::IterMove;

btree::LeafIndex leaf(std::uint32_t slot) {
    btree::LeafIndex l;
    l.index.slot = slot;
    return l;
}

id_to_cursor::Cursor ins(std::uint32_t len, std::uint32_t slot) {
    return id_to_cursor::Cursor{InsertSet(Insert{len, leaf(slot)})};
}

std::vector<CursorItem> items(const IdToCursor& index, IdSpan span) {
    std::vector<CursorItem> out;
    for (auto it = index.iter(span); auto c = it.next();) {
        out.push_back(*c);
    }
    // A finished walk stays finished.
    auto it = index.iter(span);
    while (it.next()) {
    }
    EXPECT_FALSE(it.next());
    return out;
}

std::vector<std::uint32_t> record_lens(const IdToCursor& index, PeerID peer) {
    std::vector<std::uint32_t> out;
    for (const auto& f : *index.fragments(peer)) {
        out.push_back(f.len());
    }
    return out;
}

TEST(IdToCursor, SingleAtomInsertsInOneLeafMergeIntoOneRecord) {
    IdToCursor index;
    for (Counter c = 0; c < 5; ++c) {
        index.insert(ID(1, c), ins(1, 3));
    }
    ASSERT_EQ(record_lens(index, 1), (std::vector<std::uint32_t>{5}));
    const auto& set = std::get<InsertSet>(index.fragments(1)->front().cursor);
    EXPECT_EQ(set.pieces(), (std::vector<Insert>{Insert{5, leaf(3)}}));
    // Another leaf starts a new piece list: a new record.
    index.insert(ID(1, 5), ins(1, 4));
    EXPECT_EQ(record_lens(index, 1), (std::vector<std::uint32_t>{5, 1}));
}

TEST(IdToCursor, RecordLengthLimits) {
    IdToCursor index;
    index.insert(ID(1, 0), ins(600, 1));
    EXPECT_EQ(record_lens(index, 1), (std::vector<std::uint32_t>{256, 256, 88}));
    EXPECT_EQ((*index.fragments(1))[2].counter, 512);

    index.insert(ID(2, 0), ins(255, 1));
    index.insert(ID(2, 255), ins(1, 1));
    EXPECT_EQ(record_lens(index, 2), (std::vector<std::uint32_t>{255, 1}));
    index.insert(ID(3, 0), ins(254, 1));
    index.insert(ID(3, 254), ins(1, 1));
    EXPECT_EQ(record_lens(index, 3), (std::vector<std::uint32_t>{255}));

    // The placeholder record is kept whole.
    index.insert_without_split(ID(4, 0), ins(1000, 9));
    EXPECT_EQ(record_lens(index, 4), (std::vector<std::uint32_t>{1000}));
}

TEST(IdToCursor, LookupsHitRecordsAndMissGaps) {
    IdToCursor index;
    index.insert(ID(1, 10), ins(5, 1));
    index.insert(ID(1, 20), id_to_cursor::Cursor{id_to_cursor::Move{ID(2, 0), leaf(7)}});
    index.insert(ID(1, 21), id_to_cursor::Cursor{IdSpan(2, 0, 3)});
    EXPECT_EQ(index.get_insert(ID(1, 12)), leaf(1));
    EXPECT_EQ(index.get_insert(ID(1, 15)), std::nullopt);
    EXPECT_EQ(index.get_insert(ID(1, 20)), leaf(7));
    EXPECT_EQ(index.get_insert(ID(9, 0)), std::nullopt);
    EXPECT_THROW((void)index.get_insert(ID(1, 3)), InternalError);
    EXPECT_THROW((void)index.get_insert(ID(1, 22)), InternalError);
    // Records never overlap.
    EXPECT_THROW(index.insert(ID(1, 22), ins(1, 1)), InternalError);
}

TEST(IdToCursor, RepointAfterSplit) {
    IdToCursor index;
    index.insert(ID(1, 10), ins(10, 1));
    index.update_insert(IdSpan(1, 15, 20), leaf(2));
    const auto& set = std::get<InsertSet>(index.fragments(1)->front().cursor);
    EXPECT_EQ(set.pieces(), (std::vector<Insert>{Insert{5, leaf(1)}, Insert{5, leaf(2)}}));
    EXPECT_EQ(index.get_insert(ID(1, 14)), leaf(1));
    EXPECT_EQ(index.get_insert(ID(1, 15)), leaf(2));

    // A span over two records.
    index.insert(ID(1, 20), ins(4, 3));
    index.update_insert(IdSpan(1, 18, 22), leaf(5));
    EXPECT_EQ(index.get_insert(ID(1, 17)), leaf(2));
    EXPECT_EQ(index.get_insert(ID(1, 21)), leaf(5));
    EXPECT_EQ(index.get_insert(ID(1, 22)), leaf(3));

    // Only insert records can be re-pointed, and the span must be covered.
    index.insert(ID(1, 30), id_to_cursor::Cursor{IdSpan(2, 0, 3)});
    EXPECT_THROW(index.update_insert(IdSpan(1, 30, 31), leaf(6)), InternalError);
    EXPECT_THROW(index.update_insert(IdSpan(1, 22, 27), leaf(6)), InternalError);
}

TEST(IdToCursor, IterationClipsRecords) {
    IdToCursor index;
    index.insert(ID(1, 0), ins(10, 1));
    index.update_insert(IdSpan(1, 6, 10), leaf(2));
    // A downward span 7 -> 4 covers the ids 5, 6 and 7.
    EXPECT_EQ(items(index, IdSpan(1, 7, 4)), (std::vector<CursorItem>{IterInsert{leaf(1), IdSpan(1, 5, 6)},
                                                                      IterInsert{leaf(2), IdSpan(1, 6, 8)}}));

    // A backward deletion recorded as a downward span: op ids 10.. deleted
    // the atoms 100 down to 91.
    index.insert(ID(1, 10), id_to_cursor::Cursor{IdSpan(9, 100, 90)});
    EXPECT_EQ(items(index, IdSpan(1, 12, 15)), (std::vector<CursorItem>{IterDelete{IdSpan(9, 98, 95)}}));
    index.insert(ID(1, 20), id_to_cursor::Cursor{id_to_cursor::Move{ID(9, 4), leaf(8)}});
    EXPECT_EQ(items(index, IdSpan(1, 8, 40)),
              (std::vector<CursorItem>{IterInsert{leaf(2), IdSpan(1, 8, 10)}, IterDelete{IdSpan(9, 100, 90)},
                                       IterMove{ID(9, 4), leaf(8), ID(1, 20)}}));
    EXPECT_TRUE(items(index, IdSpan(1, 30, 40)).empty());
    EXPECT_TRUE(items(index, IdSpan(5, 0, 40)).empty());
}

TEST(IdToCursor, ConsecutiveDeletionsMerge) {
    IdToCursor index;
    // A backward deletion of three consecutive atoms: one-atom downward spans.
    index.insert(ID(1, 0), id_to_cursor::Cursor{IdSpan(2, 7, 6)});
    index.insert(ID(1, 1), id_to_cursor::Cursor{IdSpan(2, 6, 5)});
    index.insert(ID(1, 2), id_to_cursor::Cursor{IdSpan(2, 5, 4)});
    ASSERT_EQ(index.fragments(1)->size(), 1u);
    EXPECT_EQ(std::get<IdSpan>(index.fragments(1)->front().cursor), IdSpan(2, 7, 4));
    // A forward one does not join a downward one.
    index.insert(ID(1, 3), id_to_cursor::Cursor{IdSpan(2, 10, 12)});
    EXPECT_EQ(index.fragments(1)->size(), 2u);
}

// Random re-pointing of one long record against a per-atom model; enough
// splits that the set switches to its B-tree form on the way.
TEST(IdToCursor, RepointAgainstAtomModel) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        IdToCursor index;
        const std::uint32_t n = 200;
        index.insert_without_split(ID(1, 100), ins(n, 0));
        std::vector<std::uint32_t> model(n, 0);
        bool saw_large = false;
        for (int round = 0; round < 120; ++round) {
            const std::uint32_t a = rng() % n;
            const std::uint32_t b = std::min(n, a + 1 + std::uint32_t(rng() % 6));
            const std::uint32_t target = 1 + std::uint32_t(round);
            index.update_insert(IdSpan(1, Counter(100 + a), Counter(100 + b)), leaf(target));
            std::fill(model.begin() + a, model.begin() + b, target);
            const auto& set = std::get<InsertSet>(index.fragments(1)->front().cursor);
            saw_large = saw_large || set.is_large();
            ASSERT_EQ(set.len(), n);
            for (std::uint32_t i = 0; i < n; i += 7) {
                ASSERT_EQ(index.get_insert(ID(1, Counter(100 + i))), leaf(model[i])) << "seed=" << seed;
            }
            const std::uint32_t s = rng() % n, e = s + 1 + rng() % (n - s);
            std::uint32_t at = s;
            for (auto it = index.iter(IdSpan(1, Counter(100 + s), Counter(100 + e))); auto c = it.next();) {
                const auto& item = std::get<IterInsert>(*c);
                ASSERT_EQ(item.id_span.counter.start, Counter(100 + at)) << "seed=" << seed;
                for (Counter k = item.id_span.counter.start; k < item.id_span.counter.end; ++k, ++at) {
                    ASSERT_EQ(item.leaf, leaf(model[std::size_t(k - 100)])) << "seed=" << seed;
                }
            }
            ASSERT_EQ(at, e) << "seed=" << seed;
        }
        EXPECT_TRUE(saw_large) << "seed=" << seed;
    }
}

} // namespace
} // namespace kivo
