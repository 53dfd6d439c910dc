#include "kivo-internal/state/list_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivo {
namespace {

ListStateElem elem(int i) {
    return ListStateElem{KivoValue(std::int64_t(i)), IdFull(1, Counter(i), Lamport(i))};
}

TEST(ListTree, FinderAgainstVectorModel) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        ListTree tree;
        std::vector<ListStateElem> model;
        for (int i = 0; i < 300; ++i) {
            const std::size_t pos = rng() % (model.size() + 1);
            if (model.empty()) {
                tree.push(elem(i));
            } else {
                const auto [r, q] = tree.query<ListFinder>(pos);
                ASSERT_TRUE(r.has_value());
                tree.insert_by_cursor(r->cursor, elem(i));
            }
            model.insert(model.begin() + std::ptrdiff_t(pos), elem(i));
            if (rng() % 4 == 0) {
                const std::size_t del = rng() % model.size();
                const auto [r, q] = tree.query<ListFinder>(del);
                (void)tree.remove_leaf(r->cursor.leaf);
                model.erase(model.begin() + std::ptrdiff_t(del));
            }
        }
        tree.check();
        EXPECT_EQ(tree.root_cache(), model.size());
        EXPECT_EQ(tree.to_vec(), model) << "seed=" << seed;
        // The position equal to the length: the last item at offset 1.
        const auto [end, q] = tree.query<ListFinder>(model.size());
        ASSERT_TRUE(end.has_value());
        EXPECT_FALSE(end->found);
        EXPECT_EQ(end->cursor.offset, 1u);
    }
}

} // namespace
} // namespace kivo
