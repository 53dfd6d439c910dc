#include "kivo-internal/op/op.h"
#include "kivo-rle/rle_vec.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

const ContainerIdx kList = ContainerIdx::from_index_and_type(1, ContainerType::List);
const ContainerIdx kOtherList = ContainerIdx::from_index_and_type(2, ContainerType::List);

Op insert_op(Counter counter, ContainerIdx container, std::uint32_t start, std::uint32_t end,
             std::size_t pos) {
    return Op{counter, container,
              InnerContent{InnerListOp(InnerListOp::Insert{SliceRange{start, end}, pos})}};
}

TEST(RleVecOfOps, ContinuingInsertionsMergeIntoOneOp) {
    struct Row {
        Op next;
        bool merged;
    };
    const Row rows[] = {
        {insert_op(3, kList, 3, 5, 3), true},
        {insert_op(4, kList, 3, 5, 3), false},
        {insert_op(3, kOtherList, 3, 5, 3), false},
    };
    for (const auto& row : rows) {
        RleVec<Op> ops;
        EXPECT_FALSE(ops.push(insert_op(0, kList, 0, 3, 0)));
        EXPECT_EQ(ops.push(row.next), row.merged);
        if (row.merged) {
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0].content_len(), 5u);
            EXPECT_EQ(ops.atom_span(), 5);
        } else {
            ASSERT_EQ(ops.size(), 2u);
            EXPECT_EQ(ops[1], row.next);
        }
    }
}

TEST(RleVecOfOps, AtomSpanOfADeletion) {
    RleVec<Op> ops;
    EXPECT_EQ(ops.atom_span(), 0);
    ops.push(Op{7, kList, InnerContent{InnerListOp::new_del(ID(1, 7), 10, -4)}});
    EXPECT_EQ(ops.atom_span(), 4);
    EXPECT_TRUE(ops.is_inline());
}

} // namespace
} // namespace kivo
