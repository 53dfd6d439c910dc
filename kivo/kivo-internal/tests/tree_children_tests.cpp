#include "kivo-internal/state/tree_children.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kivo {
namespace {

std::shared_ptr<const NodePosition> key(std::vector<std::uint8_t> bytes, Lamport lamport, PeerID peer) {
    return std::make_shared<const NodePosition>(
        NodePosition{FractionalIndex::from_bytes(std::move(bytes)), IdLp(peer, lamport)});
}

void insert_sorted(ChildTree& tree, const ChildTreeElem& e) {
    if (tree.is_empty()) {
        tree.push(e);
        return;
    }
    const auto [r, q] = tree.query<ChildTreeKeyQuery>(*e.pos);
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->found);
    tree.insert_by_cursor(r->cursor, e);
}

TEST(ChildTree, KeyOrderAgainstSortedModel) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        ChildTree tree;
        std::vector<std::shared_ptr<const NodePosition>> model;
        for (int i = 0; i < 250; ++i) {
            std::vector<std::uint8_t> bytes(1 + rng() % 3);
            for (auto& b : bytes) {
                b = std::uint8_t(rng() % 4 * 0x40);
            }
            auto k = key(bytes, Lamport(rng() % 3), PeerID(i));
            insert_sorted(tree, ChildTreeElem{k, TreeID(PeerID(i), 0)});
            model.insert(std::upper_bound(model.begin(), model.end(), k,
                                          [](const auto& a, const auto& b) { return *a < *b; }),
                         k);
        }
        tree.check();
        std::size_t i = 0;
        tree.for_each([&](const ChildTreeElem& e) {
            ASSERT_EQ(*e.pos, *model[i]) << "seed=" << seed << " i=" << i;
            ++i;
        });
        EXPECT_EQ(tree.root_cache().len, model.size());
        EXPECT_EQ(*tree.root_cache().range->first, *model.front());
        EXPECT_EQ(*tree.root_cache().range->second, *model.back());
        for (std::size_t n = 0; n < model.size(); n += 7) {
            const auto [byKey, q1] = tree.query<ChildTreeKeyQuery>(*model[n]);
            ASSERT_TRUE(byKey.has_value());
            EXPECT_TRUE(byKey->found);
            EXPECT_EQ(tree.get_elem(byKey->cursor.leaf).pos, model[n]);
            const auto [byIndex, q2] = tree.query<ChildTreeFinder>(n);
            ASSERT_TRUE(byIndex.has_value());
            EXPECT_EQ(tree.get_elem(byIndex->cursor.leaf).pos, model[n]);
        }
        // Removing children keeps the ranges right.
        for (int k = 0; k < 100; ++k) {
            const std::size_t n = rng() % model.size();
            const auto [r, q] = tree.query<ChildTreeFinder>(n);
            ASSERT_TRUE(r.has_value());
            (void)tree.remove_leaf(r->cursor.leaf);
            model.erase(model.begin() + std::ptrdiff_t(n));
        }
        tree.check();
        EXPECT_EQ(tree.root_cache().len, model.size());
    }
}

TEST(ChildTree, KeysOrderByBytesThenLamportThenPeer) {
    EXPECT_LT(*key({0x80}, 9, 9), *key({0x80, 0x00}, 0, 0));
    EXPECT_LT(*key({0x80}, 1, 9), *key({0x80}, 2, 0));
    EXPECT_LT(*key({0x80}, 1, 1), *key({0x80}, 1, 2));
    EXPECT_EQ(*key({0x80}, 1, 1), *key({0x80}, 1, 1));
}

} // namespace
} // namespace kivo
