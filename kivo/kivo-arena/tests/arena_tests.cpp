#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>

#include "kivo-arena/arena.h"

namespace kivo {
namespace {

template <class T>
std::string text(const T& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(Arena, FirstInsertIsSlotZeroGenerationOne) {
    Arena<std::string> a;
    auto i = a.insert("x");
    EXPECT_EQ(i.slot, 0u);
    EXPECT_EQ(i.generation, Generation{1});
    EXPECT_EQ(a.len(), 1u);
    EXPECT_EQ(*a.get(i), "x");
}

TEST(Arena, ReuseRaisesGenerationAndStaleIndexesResolveToNothing) {
    Arena<int> a;
    auto x = a.insert(1);
    EXPECT_EQ(a.remove(x), 1);
    auto y = a.insert(2);
    EXPECT_EQ(y.slot, 0u);
    EXPECT_EQ(y.generation, Generation{2});
    EXPECT_EQ(a.get(x), nullptr);
    EXPECT_EQ(a.get_mut(x), nullptr);
    EXPECT_EQ(a.remove(x), std::nullopt);
    EXPECT_EQ(a.len(), 1u);
    EXPECT_EQ(*a.get(y), 2);
    EXPECT_EQ(a.remove(y), 2);
    EXPECT_EQ(a.remove(y), std::nullopt) << "a second removal changes nothing";
    EXPECT_EQ(a.len(), 0u);
    EXPECT_EQ(a.get(ArenaSlotIndex{9, Generation{1}}), nullptr) << "past the storage";
}

TEST(Arena, FreeListIsLastInFirstOut) {
    Arena<int> a;
    std::vector<Arena<int>::Index> idx;
    for (int i = 0; i < 5; ++i)
        idx.push_back(a.insert(i));
    a.remove(idx[3]);
    a.remove(idx[1]);
    EXPECT_EQ(a.first_free(), FreePointer{2});
    EXPECT_EQ(a.insert(10).slot, 1u);
    EXPECT_EQ(a.insert(11).slot, 3u);
    EXPECT_EQ(a.insert(12).slot, 5u);
}

TEST(Arena, GenerationWrapsToOne) {
    EXPECT_EQ(Generation{UINT32_MAX}.successor(), Generation{1});
    EXPECT_EQ(Generation{1}.successor(), Generation{2});
}

TEST(Arena, Get2Mut) {
    Arena<int> a;
    auto x = a.insert(1);
    auto y = a.insert(2);
    auto [px, py] = a.get2_mut(x, y);
    ASSERT_TRUE(px && py);
    std::swap(*px, *py);
    EXPECT_EQ(*a.get(x), 2);
    try {
        a.get2_mut(x, x);
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "Arena::get2_mut is called with two identical indices");
    }
    a.remove(x);
    auto z = a.insert(3); // slot 0, generation 2
    auto [stale, current] = a.get2_mut(x, z);
    EXPECT_EQ(stale, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(*current, 3);
    auto [c2, s2] = a.get2_mut(z, x);
    EXPECT_NE(c2, nullptr);
    EXPECT_EQ(s2, nullptr);
    auto [n1, n2] = a.get2_mut(ArenaSlotIndex{0, Generation{7}}, ArenaSlotIndex{0, Generation{8}});
    EXPECT_EQ(n1, nullptr);
    EXPECT_EQ(n2, nullptr);
}

TEST(Arena, IterationSkipsFreeSlots) {
    Arena<int> a;
    std::vector<Arena<int>::Index> idx;
    for (int i = 0; i < 5; ++i)
        idx.push_back(a.insert(i * 10));
    a.remove(idx[1]);
    a.remove(idx[3]);
    std::vector<std::pair<uint32_t, int>> seen;
    for (auto [i, v] : a.iter())
        seen.emplace_back(i.slot, *v);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{0, 0}, {2, 20}, {4, 40}}));
}

TEST(Arena, CopyReusesTheSameSlots) {
    Arena<int> a;
    auto x = a.insert(1);
    a.insert(2);
    a.remove(x);
    Arena<int> b = a;
    EXPECT_EQ(b.len(), 1u);
    EXPECT_EQ(a.insert(5), b.insert(6));
}

TEST(Arena, TextForms) {
    EXPECT_EQ(text(Generation{1}), "Generation(1)");
    EXPECT_EQ(text(FreePointer::from_slot(0)), "FreePointer(0)");
    EXPECT_EQ(text(ArenaSlotIndex{4, Generation{2}}), "Index { slot: 4, generation: Generation(2) }");
    try {
        FreePointer::from_slot(UINT32_MAX);
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "the free pointer of slot UINT32_MAX does not fit in 32 bits");
    }
}

TEST(Arena, RandomAgainstMap) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        std::mt19937_64 rng(seed);
        Arena<uint64_t> a;
        std::map<std::pair<uint32_t, uint32_t>, uint64_t> live;
        std::vector<Arena<uint64_t>::Index> dead;
        for (int step = 0; step < 4000; ++step) {
            int op = int(rng() % 3);
            if (op == 0 || live.empty()) {
                uint64_t v = rng();
                auto i = a.insert(v);
                ASSERT_FALSE(live.count({i.slot, i.generation.value})) << "seed " << seed;
                live[{i.slot, i.generation.value}] = v;
            } else if (op == 1) {
                auto it = std::next(live.begin(), rng() % live.size());
                auto i = ArenaSlotIndex{it->first.first, Generation{it->first.second}};
                ASSERT_EQ(a.remove(i), it->second) << "seed " << seed;
                dead.push_back(i);
                live.erase(it);
            } else if (!dead.empty()) {
                auto i = dead[rng() % dead.size()];
                ASSERT_EQ(a.get(i), nullptr) << "seed " << seed;
            }
            ASSERT_EQ(a.len(), live.size()) << "seed " << seed;
        }
        auto items = a.iter();
        ASSERT_EQ(items.size(), live.size());
        auto it = live.begin();
        for (auto [i, v] : items) {
            EXPECT_EQ(std::pair(i.slot, i.generation.value), it->first);
            EXPECT_EQ(*v, it->second);
            ++it;
        }
    }
}

} // namespace
} // namespace kivo
