#include "kivo-internal/map_set_slice.h"

#include <gtest/gtest.h>

#include "kivo-common/internal_error.h"

using namespace kivo;

TEST(MapSetSlice, OnlyTheWholeAtom) {
    MapSet set{InternalString("key"), KivoValue(3)};
    EXPECT_EQ(map_set_slice(set, 0, 1), set);
    EXPECT_THROW((void)map_set_slice(set, 0, 0), InternalError);
    EXPECT_THROW((void)map_set_slice(set, 1, 2), InternalError);
}
