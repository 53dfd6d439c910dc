#include "kivo-internal/richtext/style_range_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo {
namespace {

std::shared_ptr<const StyleOp> style(const char* key, Lamport lamport, PeerID peer) {
    auto op = std::make_shared<StyleOp>();
    op->key = InternalString(key);
    op->lamport = lamport;
    op->peer = peer;
    op->value = KivoValue(true);
    return op;
}

std::vector<StyleRange> ranges(const StyleRangeTree& tree) {
    return tree.to_vec();
}

TEST(StyleRangeMap, AddStyleOverARange) {
    StyleRangeTree tree;
    tree.push(StyleRange{{}, 10});
    const auto leaf = *tree.first_leaf();
    const auto bold = style("bold", 5, 1);
    std::vector<std::uint64_t> seen;
    AddStyleStep step{bold, [&](const StyleRange&, std::uint64_t len) { seen.push_back(len); }};
    const auto created = tree.update_range(btree::Cursor{leaf, 2}, btree::Cursor{leaf, 6}, step);
    tree.check();
    EXPECT_EQ(created.size(), 2u);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{4}));
    auto all = ranges(tree);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].styles.empty());
    ASSERT_EQ(all[1].styles.count(InternalString("bold")), 1u);
    EXPECT_EQ(all[1].styles.at(InternalString("bold")).size(), 1u);
    EXPECT_EQ(all[1].len, 4u);
    EXPECT_EQ(tree.root_cache(), 10u);

    // The same style again changes nothing; a second one under the key joins
    // the set in style order.
    const auto later = style("bold", 3, 2);
    const auto [from, q1] = tree.query<StyleRangeFinder>(2);
    const auto [to, q2] = tree.query<StyleRangeFinder>(6);
    (void)tree.update_range(from->cursor, to->cursor, AddStyleStep{bold, nullptr});
    EXPECT_EQ(ranges(tree)[1].styles.at(InternalString("bold")).size(), 1u);
    const auto [from2, q3] = tree.query<StyleRangeFinder>(2);
    const auto [to2, q4] = tree.query<StyleRangeFinder>(6);
    (void)tree.update_range(from2->cursor, to2->cursor, AddStyleStep{later, nullptr});
    const auto after = ranges(tree);
    const auto& set = after[1].styles.at(InternalString("bold"));
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ((*set.begin())->lamport, 3u);
    tree.check();
}

TEST(StyleRangeMap, FinderAndShiftCursor) {
    StyleRangeTree tree;
    const auto a = style("a", 1, 1);
    tree.push(StyleRange{{}, 3});
    tree.push(StyleRange{{{InternalString("a"), StyleSet{a}}}, 3});
    const auto [r, q] = tree.query<StyleRangeFinder>(3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cursor.offset, 0u);
    EXPECT_TRUE(r->found);
    EXPECT_EQ(r->cursor.leaf, *tree.last_leaf());
    const auto [end, q2] = tree.query<StyleRangeFinder>(6);
    EXPECT_FALSE(end->found);
    EXPECT_EQ(end->cursor.offset, 3u);
    btree::Cursor c{*tree.first_leaf(), 2};
    const auto next = tree.shift_cursor_by_one(c);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->leaf, *tree.last_leaf());
    EXPECT_EQ(next->offset, 0u);
}

} // namespace
} // namespace kivo
