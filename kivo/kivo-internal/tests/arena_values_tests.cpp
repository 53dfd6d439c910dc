#include "kivo-internal/op/content.h"
#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace kivo;

TEST(KivoArenaValues, GetAllocAndRanges) {
    SharedArena arena;
    EXPECT_EQ(arena.value_at(0), std::nullopt);
    const std::vector<KivoValue> none;
    EXPECT_EQ(arena.alloc_values(none), (std::pair<size_t, size_t>{0, 0}));
    const std::vector<KivoValue> first = {KivoValue(1), KivoValue("two")};
    const std::vector<KivoValue> second = {KivoValue(true)};
    EXPECT_EQ(arena.alloc_values(first), (std::pair<size_t, size_t>{0, 2}));
    EXPECT_EQ(arena.alloc_values(second), (std::pair<size_t, size_t>{2, 3}));
    EXPECT_EQ(arena.value_at(2), KivoValue(true));
    EXPECT_EQ(arena.value_at(3), std::nullopt);
    EXPECT_EQ(arena.get_values(1, 3), (std::vector<KivoValue>{KivoValue("two"), KivoValue(true)}));
    for (size_t s = 0; s <= 3; ++s) {
        EXPECT_TRUE(arena.get_values(s, s).empty());
    }
    EXPECT_THROW((void)arena.get_values(2, 1), InternalError);
    EXPECT_THROW((void)arena.get_values(0, 4), InternalError);
}

TEST(KivoArenaValues, ReadsShareAndCopyOnWriteLeavesStoreAlone) {
    SharedArena arena;
    const std::vector<KivoValue> items = {KivoValue("shared text")};
    (void)arena.alloc_values(items);
    KivoValue copy = *arena.value_at(0);
    EXPECT_TRUE(copy.as_string()->ptr_eq(*items[0].as_string()));
    copy.as_string_mut()->make_mut() += "!";
    EXPECT_EQ(arena.value_at(0), KivoValue("shared text"));
}

TEST(KivoArenaValues, ConcurrentAppendsGetContiguousRanges) {
    SharedArena arena;
    constexpr int threads = 4;
    constexpr int rounds = 200;
    std::vector<std::vector<std::pair<size_t, size_t>>> got(threads);
    std::latch start(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            const std::vector<KivoValue> run(3, KivoValue(t));
            for (int r = 0; r < rounds; ++r) {
                got[t].push_back(arena.alloc_values(run));
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    for (int t = 0; t < threads; ++t) {
        for (auto [s, e] : got[t]) {
            ASSERT_EQ(e - s, 3u);
            EXPECT_EQ(arena.get_values(s, e), std::vector<KivoValue>(3, KivoValue(t)));
        }
    }
    EXPECT_EQ(arena.value_at(threads * rounds * 3 - 1).has_value(), true);
    EXPECT_EQ(arena.value_at(threads * rounds * 3), std::nullopt);
}

TEST(KivoArenaValues, CreatedChildrenOfInsertedValues) {
    SharedArena arena;
    const ContainerID child = ContainerID::new_normal(ID(1, 0), ContainerType::List);
    const std::vector<KivoValue> items = {KivoValue(child), KivoValue(5)};
    auto [s, e] = arena.alloc_values(items);
    std::vector<ContainerID> seen;
    InnerContent{
        InnerListOp{InnerListOp::Insert{SliceRange{static_cast<uint32_t>(s), static_cast<uint32_t>(e)}, 0}}}
        .visit_created_children(arena, [&](const ContainerID& id) { seen.push_back(id); });
    EXPECT_EQ(seen, std::vector<ContainerID>{child});
}
