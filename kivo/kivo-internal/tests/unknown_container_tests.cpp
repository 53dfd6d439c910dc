#include "kivo-internal/unknown_container.h"

#include <gtest/gtest.h>

using namespace kivo;

TEST(UnknownContainers, ContributeNothing) {
    auto idx = ContainerIdx::from_index_and_type(4, ContainerType::Unknown(9));
    std::vector<uint8_t> garbage{0xFF, 0x00, 0x13};
    EXPECT_EQ(unknown_state_decode_snapshot_fast(idx, garbage).idx, idx);
    UnknownDiffCalculator calc;
    calc.apply_change(42);
    EXPECT_STREQ(kInnerStoreDebugText, "InnerStore");
}
