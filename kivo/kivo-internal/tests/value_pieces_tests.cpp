#include <gtest/gtest.h>

#include "kivo-common/internal_error.h"
#include "kivo-internal/map_set_slice.h"
#include "kivo-internal/movable_list_delta_value.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/string_slice_elem.h"
#include "kivo-internal/encoding/tree_op_encoding.h"
#include "kivo-internal/unknown_container.h"

using namespace kivo;

TEST(StringSliceElem, SplitAndSliceOwned) {
    StringSlice s(std::string("h\xC3\xA9llo"));
    StringSlice tail = string_slice_split(s, 2);
    EXPECT_EQ(s.as_str(), "h\xC3\xA9");
    EXPECT_EQ(tail.as_str(), "llo");
    StringSlice whole(std::string("ab"));
    EXPECT_EQ(string_slice_split(whole, 2).as_str(), "");
    EXPECT_EQ(whole.as_str(), "ab");
    EXPECT_EQ(string_slice_sub(StringSlice(std::string("x\xC3\xA9y")), 1, 2).as_str(), "\xC3\xA9");
    EXPECT_THROW((void)string_slice_split(whole, 3), InternalError);
    EXPECT_THROW((void)string_slice_sub(whole, 2, 1), InternalError);
}

TEST(StringSliceElem, BufferSlicesShareTheBuffer) {
    SharedArena arena;
    auto [slice, range] = arena.alloc_str_with_slice("a\xC3\xA9"
                                                     "bc");
    StringSlice s(slice);
    StringSlice rest = string_slice_split(s, 0);
    ASSERT_NE(s.as_bytes_slice(), nullptr);
    EXPECT_EQ(s.as_bytes_slice()->start(), s.as_bytes_slice()->end());
    EXPECT_EQ(rest.as_str(), "a\xC3\xA9"
                             "bc");
    ASSERT_NE(rest.as_bytes_slice(), nullptr);
    EXPECT_TRUE(rest.as_bytes_slice()->same_buffer(slice));
    StringSlice mid = string_slice_sub(rest, 1, 3);
    EXPECT_EQ(mid.as_str(), "\xC3\xA9"
                            "b");
    EXPECT_TRUE(mid.as_bytes_slice()->same_buffer(slice));
    EXPECT_EQ(mid.as_bytes_slice()->start(), slice.start() + 1);
}

TEST(MovableListDeltaValueTest, ExtendAndTake) {
    MovableListDeltaValue v(IdFull(1, 0, 0));
    EXPECT_EQ(v.length(), 1u);
    EXPECT_FALSE(v.spilled());
    v.value_extend(MovableListDeltaValue(std::vector<IdFull>{IdFull(1, 1, 1), IdFull(2, 0, 5)}));
    EXPECT_EQ(v.length(), 3u);
    EXPECT_TRUE(v.take(0).empty());
    EXPECT_EQ(v.length(), 3u);
    auto head = v.take(2);
    EXPECT_EQ(head, (std::vector<IdFull>{IdFull(1, 0, 0), IdFull(1, 1, 1)}));
    EXPECT_EQ(v.to_vec(), std::vector<IdFull>{IdFull(2, 0, 5)});
    EXPECT_THROW((void)v.take(2), InternalError);
    EXPECT_EQ(v.take(1).size(), 1u);
    EXPECT_EQ(v.length(), 0u);
}

TEST(MapSetSlice, OnlyTheWholeAtom) {
    MapSet set{InternalString("key"), KivoValue(3)};
    EXPECT_EQ(map_set_slice(set, 0, 1), set);
    EXPECT_THROW((void)map_set_slice(set, 0, 0), InternalError);
    EXPECT_THROW((void)map_set_slice(set, 1, 2), InternalError);
}

TEST(TreeOpEncoding, DeleteCreateMove) {
    Registers reg;
    auto del = reg.encode_tree_op(TreeOp{TreeOp::Kind::Delete, TreeID(5, 1), std::nullopt, {}});
    EXPECT_EQ(reg.peer.values()[del.subject_peer_idx], 5u);
    EXPECT_EQ(del.subject_cnt, 1);
    EXPECT_EQ(reg.peer.values()[del.parent_peer_idx], UINT64_MAX);
    EXPECT_EQ(del.parent_cnt, INT32_MAX);
    EXPECT_FALSE(del.is_parent_null);
    EXPECT_EQ(del.position_idx, 0u);

    auto create = reg.encode_tree_op(TreeOp{TreeOp::Kind::Create, TreeID(6, 2), std::nullopt, {0x80}});
    EXPECT_TRUE(create.is_parent_null);
    EXPECT_EQ(create.parent_peer_idx, 0u);
    EXPECT_EQ(create.parent_cnt, 0);
    EXPECT_EQ(create.position_idx, 0u);
    auto move = reg.encode_tree_op(TreeOp{TreeOp::Kind::Move, TreeID(6, 2), TreeID(5, 1), {0x81}});
    EXPECT_FALSE(move.is_parent_null);
    EXPECT_EQ(move.parent_peer_idx, del.subject_peer_idx);
    EXPECT_EQ(move.parent_cnt, 1);
    EXPECT_EQ(move.position_idx, 1u);
    EXPECT_EQ(reg.encode_tree_op(TreeOp{TreeOp::Kind::Move, TreeID(6, 2), TreeID(5, 1), {0x80}}).position_idx,
              0u);
}

TEST(UnknownContainers, ContributeNothing) {
    auto idx = ContainerIdx::from_index_and_type(4, ContainerType::Unknown(9));
    std::vector<uint8_t> garbage{0xFF, 0x00, 0x13};
    EXPECT_EQ(unknown_state_decode_snapshot_fast(idx, garbage).idx, idx);
    UnknownDiffCalculator calc;
    calc.apply_change(42);
    EXPECT_STREQ(kInnerStoreDebugText, "InnerStore");
}
