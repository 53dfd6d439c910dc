#include "kivo-internal/state/movable_list_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivo {
namespace {

using Tree = btree::BTree<MovableListTreeTrait>;

ListItem item(Counter c, bool visible) {
    ListItem it;
    it.id = IdFull(1, c, Lamport(c));
    if (visible) {
        it.pointed_by = IdLp(2, Lamport(c));
    }
    return it;
}

TEST(MovableListTree, DeadInclusiveQueryCountsEveryItem) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        Tree tree;
        std::vector<ListItem> model;
        const int n = 1 + int(rng() % 300);
        for (int i = 0; i < n; ++i) {
            const std::size_t pos = rng() % (model.size() + 1);
            ListItem it = item(Counter(i), rng() % 3 != 0);
            if (model.empty()) {
                tree.push(it);
            } else {
                const auto [r, q] = tree.query<MovableListDeadInclusiveQuery>(pos);
                ASSERT_TRUE(r.has_value());
                tree.insert_by_cursor(r->cursor, it);
            }
            model.insert(model.begin() + std::ptrdiff_t(pos), it);
        }
        tree.check();
        std::int32_t visible = 0;
        for (const auto& it : model) {
            visible += it.is_visible() ? 1 : 0;
        }
        EXPECT_EQ(tree.root_cache().include_dead_len, std::int32_t(model.size()));
        EXPECT_EQ(tree.root_cache().user_len, visible);
        for (std::size_t pos = 0; pos < model.size(); ++pos) {
            const auto [r, q] = tree.query<MovableListDeadInclusiveQuery>(pos);
            ASSERT_TRUE(r.has_value());
            EXPECT_TRUE(r->found) << "seed=" << seed << " pos=" << pos;
            EXPECT_EQ(r->cursor.offset, 0u);
            EXPECT_EQ(tree.get_elem(r->cursor.leaf), model[pos]) << "seed=" << seed << " pos=" << pos;
        }
        // The position equal to the length: the last item at offset 1.
        const auto [end, q] = tree.query<MovableListDeadInclusiveQuery>(model.size());
        ASSERT_TRUE(end.has_value());
        EXPECT_FALSE(end->found);
        EXPECT_EQ(end->cursor.offset, 1u);
        EXPECT_EQ(end->cursor.leaf, *tree.last_leaf());
    }
}

TEST(MovableListTree, EmptyTreeYieldsNone) {
    Tree tree;
    EXPECT_FALSE(tree.query<MovableListDeadInclusiveQuery>(0).first.has_value());
}

TEST(MovableListTree, UserIndexQueryFindsVisibleItems) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        Tree tree;
        std::vector<ListItem> visible;
        for (int i = 0; i < 200; ++i) {
            ListItem it = item(Counter(i), rng() % 2 == 0);
            tree.push(it);
            if (it.is_visible()) {
                visible.push_back(it);
            }
        }
        for (std::size_t n = 0; n < visible.size(); ++n) {
            const auto [r, q] = tree.query<MovableListUserIndexQuery>(n);
            ASSERT_TRUE(r.has_value());
            EXPECT_TRUE(r->found);
            EXPECT_EQ(r->cursor.offset, 0u);
            EXPECT_EQ(tree.get_elem(r->cursor.leaf), visible[n]) << "seed=" << seed << " n=" << n;
        }
        const auto [end, q] = tree.query<MovableListUserIndexQuery>(visible.size());
        ASSERT_TRUE(end.has_value());
        EXPECT_FALSE(end->found);
        EXPECT_EQ(end->cursor.offset, 1u);
    }
}

} // namespace
} // namespace kivo
