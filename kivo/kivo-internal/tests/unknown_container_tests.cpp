#include "kivo-internal/container_id_raw.h"
#include "kivo-internal/shared_arena.h"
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

TEST(RootNames, BecomeRootIdentifiersWithOrWithoutAKind) {
    const SharedArena arena;
    const ContainerID notes = into_container_id("notes", arena, ContainerType::Map);
    EXPECT_EQ(notes, ContainerID::new_root("notes", ContainerType::Map));
    EXPECT_EQ(notes.to_string(), "cid:root-notes:Map");
    EXPECT_NE(into_container_id("notes", arena, ContainerType::Text), notes);
    EXPECT_EQ(into_container_id("", arena, ContainerType::Unknown(7)),
              ContainerID::new_root("", ContainerType::Unknown(7)));
    // Long names go through the interner, short ones stay inline: equal
    // either way.
    const std::string long_name = "a name longer than seven bytes";
    EXPECT_EQ(into_container_id(long_name, arena, ContainerType::List),
              into_container_id(std::string(long_name), arena, ContainerType::List));
    EXPECT_FALSE(arena.id_to_idx(notes)); // nothing registered
    EXPECT_EQ(ContainerIdRaw::from("notes"), ContainerIdRaw{ContainerIdRaw::Root{InternalString("notes")}});
    EXPECT_NE(ContainerIdRaw::from("notes"), ContainerIdRaw{ContainerIdRaw::Normal{ID(1, 2)}});
}
