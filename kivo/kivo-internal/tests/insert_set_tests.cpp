#include "kivo-internal/richtext/insert_set.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivo {
namespace {

btree::LeafIndex rope_leaf(std::uint32_t slot) {
    btree::LeafIndex l;
    l.index.slot = slot;
    return l;
}

TEST(InsertSet, RepointAgainstModel) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        InsertSetTree tree;
        std::vector<std::uint32_t> model; // rope leaf slot per atom
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t n = 1 + rng() % 5;
            tree.push(InsertSetElem{n, rope_leaf(std::uint32_t(i))});
            model.insert(model.end(), n, std::uint32_t(i));
        }
        for (int round = 0; round < 30; ++round) {
            std::uint64_t a = rng() % model.size(), b = rng() % (model.size() + 1);
            if (a > b) {
                std::swap(a, b);
            }
            const auto [from, qa] = tree.query<InsertSetFinder>(a);
            const auto [to, qb] = tree.query<InsertSetFinder>(b);
            ASSERT_TRUE(from && to);
            const std::uint32_t target = 1000 + std::uint32_t(round);
            (void)tree.update_range(from->cursor, to->cursor, RepointStep{rope_leaf(target)});
            for (std::uint64_t i = a; i < b; ++i) {
                model[i] = target;
            }
            tree.check();
            std::size_t atom = 0;
            tree.for_each([&](const InsertSetElem& e) {
                for (std::uint32_t i = 0; i < e.len; ++i, ++atom) {
                    ASSERT_EQ(e.leaf.index.slot, model[atom]) << "seed=" << seed << " atom=" << atom;
                }
            });
            EXPECT_EQ(atom, model.size());
            EXPECT_EQ(tree.root_cache(), std::int32_t(model.size()));
        }
    }
}

TEST(InsertSet, FinderReportsParentAndSlot) {
    InsertSetTree tree;
    EXPECT_FALSE(tree.query<InsertSetFinder>(0).first.has_value());
    for (int i = 0; i < 3; ++i) {
        tree.push(InsertSetElem{2, rope_leaf(std::uint32_t(i))});
    }
    const auto [r, q] = tree.query<InsertSetFinder>(4);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->found);
    EXPECT_EQ(q.slot, 2u);
    EXPECT_FALSE(q.parent.has_value());
    EXPECT_EQ(tree.get_elem(r->cursor.leaf).leaf.index.slot, 2u);
}

} // namespace
} // namespace kivo
