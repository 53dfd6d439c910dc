#include "kivo-delta/array_vec.h"
#include "kivo-delta/delta_rope.h"
#include "kivo-delta/list_delta_meta.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kivo::delta_rope {
namespace {

using Vec = ArrayVec<std::string, 8>;

Vec vec_of(std::initializer_list<const char*> items) {
    Vec v;
    for (const char* s : items) {
        v.push(s);
    }
    return v;
}

TEST(ArrayVec, TryInsertFitsInTheGap) {
    Vec v = vec_of({"a", "b", "c", "d", "e"});
    ASSERT_TRUE(v.try_insert(2, vec_of({"x", "y", "z"})));
    EXPECT_EQ(v.to_vec(), (std::vector<std::string>{"a", "b", "x", "y", "z", "c", "d", "e"}));
}

TEST(ArrayVec, TryInsertRefusesPastTheCapacity) {
    Vec v = vec_of({"a", "b", "c", "d", "e"});
    auto r = v.try_insert(1, vec_of({"w", "x", "y", "z"}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), vec_of({"w", "x", "y", "z"}));
    EXPECT_EQ(v, vec_of({"a", "b", "c", "d", "e"}));
}

TEST(ArrayVec, SplitAtEitherEnd) {
    Vec v = vec_of({"a", "b", "c"});
    Vec tail = v.split(0);
    EXPECT_EQ(v.len(), 0u);
    EXPECT_EQ(tail, vec_of({"a", "b", "c"}));
    Vec t2 = tail.split(3);
    EXPECT_EQ(t2.len(), 0u);
    EXPECT_EQ(tail.len(), 3u);
    Vec t3 = tail.split(1);
    EXPECT_EQ(tail, vec_of({"a"}));
    EXPECT_EQ(t3, vec_of({"b", "c"}));
}

TEST(ArrayVec, MergesAndSlices) {
    Vec c = vec_of({"c"});
    c.merge_left(vec_of({"a", "b"}));
    EXPECT_EQ(c, vec_of({"a", "b", "c"}));
    c.merge_right(vec_of({"d"}));
    EXPECT_EQ(c, vec_of({"a", "b", "c", "d"}));
    EXPECT_EQ(c._slice(1, 3), vec_of({"b", "c"}));
    EXPECT_TRUE(c.can_merge(vec_of({"1", "2", "3", "4"})));
    EXPECT_FALSE(c.can_merge(vec_of({"1", "2", "3", "4", "5"})));
    EXPECT_THROW(c.merge_right(vec_of({"1", "2", "3", "4", "5"})), InternalError);
    EXPECT_THROW((void)c._slice(2, 5), InternalError);
}

TEST(ArrayVec, ReleasesDroppedElements) {
    auto shared = std::make_shared<int>(1);
    ArrayVec<std::shared_ptr<int>, 8> v;
    v.push(shared);
    v.push(shared);
    EXPECT_EQ(shared.use_count(), 3);
    (void)v.split(1);
    EXPECT_EQ(shared.use_count(), 2);
}

using ListRope = DeltaRope<Vec, ListDeltaMeta>;

std::vector<std::size_t> chunk_sizes(const ListRope& rope) {
    std::vector<std::size_t> out;
    rope.for_each([&](const auto& item) { out.push_back(item.as_replace()->value.len()); });
    return out;
}

TEST(ListDelta, FromValuesCutsIntoChunksOfEight) {
    std::vector<std::string> elems;
    for (int i = 0; i < 17; ++i) {
        elems.push_back(std::to_string(i));
    }
    ListRope rope = ListRope::from_values(elems);
    EXPECT_EQ(chunk_sizes(rope), (std::vector<std::size_t>{8, 8, 1}));
    EXPECT_EQ(rope.len(), 17u);
    EXPECT_TRUE(ListRope::from_values(std::vector<std::string>{}).is_empty());

    auto built = DeltaRopeBuilder<Vec, ListDeltaMeta>().insert_many(elems).build();
    EXPECT_EQ(chunk_sizes(built), (std::vector<std::size_t>{8, 8, 1}));
}

TEST(ListDelta, InsertionsNeverPassEightPerItem) {
    ListRope rope;
    rope.push_insert(vec_of({"a", "b", "c", "d", "e"}));
    rope.push_insert(vec_of({"f", "g", "h", "i"}));
    EXPECT_EQ(chunk_sizes(rope), (std::vector<std::size_t>{5, 4}));
    ListRope small;
    small.push_insert(vec_of({"a", "b"}));
    small.push_insert(vec_of({"c"}));
    EXPECT_EQ(chunk_sizes(small), (std::vector<std::size_t>{3}));
}

TEST(ListDelta, FromMoveComposesByOr) {
    ListRope rope;
    rope.push_insert(vec_of({"a", "b"}));
    rope.push_retain(3);
    ListRope plain;
    plain.push_retain(5, ListDeltaMeta{false});
    ListRope copy = rope;
    copy.compose(plain);
    EXPECT_EQ(copy, rope);
    ListRope moved;
    moved.push_retain(5, ListDeltaMeta{true});
    rope.compose(moved);
    rope.for_each([](const auto& item) { EXPECT_TRUE(item.attr().from_move); });
}

} // namespace
} // namespace kivo::delta_rope
