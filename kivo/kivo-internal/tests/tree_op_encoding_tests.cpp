#include "kivo-internal/encoding/tree_op_encoding.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(EncodedRegisters, EncodeTreeOpRegistersIdsAndLooksUpPositions) {
    EncodedRegisters reg;
    const size_t p80 = reg.position.register_value({0x80});
    const size_t p81 = reg.position.register_value({0x81});

    const auto create = reg.encode_tree_op(TreeOp{TreeOp::Kind::Create, TreeID(6, 2), std::nullopt, {0x81}});
    EXPECT_EQ(create, (EncodedTreeMove{0, true, 0, p81}));
    EXPECT_EQ(reg.peer.values(), (std::vector<PeerID>{6}));

    const auto move = reg.encode_tree_op(TreeOp{TreeOp::Kind::Move, TreeID(7, 3), TreeID(6, 2), {0x80}});
    EXPECT_EQ(move, (EncodedTreeMove{1, false, 0, p80}));
    EXPECT_EQ(reg.tree_id.values(), (std::vector<std::pair<size_t, Counter>>{{0, 2}, {1, 3}}));

    // A delete goes under the deleted-nodes root, with position 0.
    const auto del = reg.encode_tree_op(TreeOp{TreeOp::Kind::Delete, TreeID(6, 2), std::nullopt, {}});
    EXPECT_EQ(del.target_idx, 0u);
    EXPECT_FALSE(del.is_parent_null);
    EXPECT_EQ(del.position, 0u);
    const auto root = reg.tree_id.values().at(del.parent_idx);
    EXPECT_EQ(reg.peer.values().at(root.first), UINT64_MAX);
    EXPECT_EQ(root.second, INT32_MAX);
}

TEST(EncodedRegisters, UnregisteredPositionStops) {
    EncodedRegisters reg;
    EXPECT_THROW((void)reg.encode_tree_op(TreeOp{TreeOp::Kind::Create, TreeID(1, 0), std::nullopt, {0x80}}),
                 InternalError);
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

} // namespace
} // namespace kivo
