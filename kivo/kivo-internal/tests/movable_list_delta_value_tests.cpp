#include "kivo-internal/movable_list_delta_value.h"

#include <gtest/gtest.h>

#include "kivo-common/internal_error.h"

using namespace kivo;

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
