#include "kivo-internal/op/content.h"
#include "kivo-internal/richtext/config.h"
#include "kivo-internal/richtext/style_range_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

namespace kivo {
namespace {

SharedStyleOp op(const char* key, Lamport lamport, PeerID peer, KivoValue value = KivoValue(true)) {
    auto s = std::make_shared<StyleOp>();
    s->key = InternalString(key);
    s->lamport = lamport;
    s->peer = peer;
    s->value = std::move(value);
    return s;
}

// "len:keys" per run up to `upto` positions, e.g. "3: 2:bold".
std::string dump(const StyleRangeMap& map, std::uint64_t upto) {
    std::string out;
    std::uint64_t pos = 0;
    for (const StyleRange& r : map.tree().to_vec()) {
        if (pos >= upto) {
            break;
        }
        std::vector<std::string> keys;
        for (const auto& [k, set] : r.styles) {
            keys.push_back(k.to_string());
        }
        std::sort(keys.begin(), keys.end());
        out += (out.empty() ? "" : " ") + std::to_string(std::min(r.len, upto - pos)) + ":";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            out += (i ? "," : "") + keys[i];
        }
        pos += r.len;
    }
    return out;
}

TEST(StyleRangeMap, UnstyledMapRecordsNothing) {
    StyleRangeMap map;
    EXPECT_FALSE(map.styled());
    EXPECT_EQ(map.len(), StyleRangeMap::DEFAULT_LEN);
    EXPECT_TRUE(map.insert_len(0, 5).empty());
    map.delete_range(0, 3);
    EXPECT_EQ(map.len(), StyleRangeMap::DEFAULT_LEN);
    EXPECT_TRUE(map.styles_at_insert_position(2).empty());
    EXPECT_FALSE(map.has_key_in_range(0, 10, InternalString("bold")));
    EXPECT_EQ(map.uniform_styles_in_range(0, 2), nullptr);
}

TEST(StyleRangeMap, InsertInsideAndAtBoundaries) {
    StyleRangeMap map;
    const auto bold = op("bold", 1, 1);
    map.add_style(2, 6, bold); // 2: 4:bold rest
    EXPECT_EQ(dump(map, 10), "2: 4:bold 4:");
    EXPECT_EQ(map.insert_len(3, 2).count(InternalString("bold")), 1u);
    EXPECT_EQ(dump(map, 12), "2: 6:bold 4:");
    // Between bold and unstyled: no styles, joins the unstyled neighbour.
    EXPECT_TRUE(map.insert_len(8, 1).empty());
    EXPECT_EQ(dump(map, 13), "2: 6:bold 5:");
    EXPECT_TRUE(map.insert_len(0, 1).empty());
    EXPECT_EQ(dump(map, 14), "3: 6:bold 5:");
    map.check();
}

TEST(StyleRangeMap, BoundaryKeepsOnlySharedOps) {
    StyleRangeMap map;
    const auto bold = op("bold", 1, 1);
    map.add_style(0, 4, bold);
    map.add_style(2, 4, op("italic", 2, 1));
    // bold on both sides, italic only on the right.
    const Styles& mid = map.insert_len(2, 1);
    EXPECT_EQ(mid.count(InternalString("bold")), 1u);
    EXPECT_EQ(mid.count(InternalString("italic")), 0u);
    EXPECT_EQ(map.styles_at_insert_position(2).styles.count("bold"), 1u);

    // Bold ops that differ in lamport: nothing shared.
    StyleRangeMap other;
    other.add_style(0, 2, op("bold", 1, 1));
    other.add_style(2, 4, op("bold", 5, 1));
    EXPECT_TRUE(other.insert_len(2, 1).empty());
    EXPECT_TRUE(other.styles_at_insert_position(2).empty());
}

TEST(StyleRangeMap, DeleteShortensRunsAndRejoinsOnInsert) {
    StyleRangeMap map;
    const auto bold = op("bold", 1, 1);
    map.add_style(0, 2, bold);
    map.add_style(3, 5, bold); // 2:bold 1: 2:bold
    map.delete_range(0, 1);
    EXPECT_EQ(dump(map, 4), "1:bold 1: 2:bold");
    map.delete_range(1, 2); // the separator: two equal neighbours stay apart
    EXPECT_EQ(dump(map, 3), "1:bold 2:bold");
    EXPECT_EQ(map.insert_len(1, 3).count(InternalString("bold")), 1u);
    EXPECT_EQ(dump(map, 6), "4:bold 2:bold");
    map.delete_range(0, 4);
    EXPECT_EQ(dump(map, 2), "2:bold");
    map.check();
}

TEST(StyleRangeMap, RemoveStyleBeforeReturnsStartOfLastRunVisited) {
    {
        StyleRangeMap map;
        const auto bold = op("bold", 1, 1);
        map.add_style(0, 5, bold);
        EXPECT_EQ(map.remove_style_before(bold, 4), 0u);
        EXPECT_FALSE(map.has_key_in_range(0, 5, InternalString("bold")));
    }
    {
        StyleRangeMap map;
        const auto bold = op("bold", 1, 1);
        map.add_style(3, 7, bold);
        map.add_style(1, 2, op("link", 2, 1)); // 1: 1:link 1: 4:bold
        EXPECT_EQ(map.remove_style_before(bold, 6), 2u);
        EXPECT_TRUE(map.has_key_in_range(1, 2, InternalString("link")));
    }
}

TEST(StyleRangeMap, QueriesAndIteration) {
    StyleRangeMap map;
    const auto bold = op("bold", 1, 1);
    map.add_style(2, 4, bold);
    map.add_style(6, 8, op("italic", 2, 1));
    EXPECT_FALSE(map.has_key_in_range(3, 3, InternalString("bold")));
    EXPECT_TRUE(map.has_key_in_range(0, 3, InternalString("bold")));
    EXPECT_FALSE(map.has_key_in_range(0, 2, InternalString("bold")));
    EXPECT_TRUE(map.has_key_in_range(5, 9, InternalString("italic")));
    EXPECT_NE(map.uniform_styles_in_range(2, 4), nullptr);
    EXPECT_EQ(map.uniform_styles_in_range(1, 4), nullptr);
    const auto runs = map.iter();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 2u);
    EXPECT_EQ(runs[0].end, 4u);
    EXPECT_EQ(runs[1].start, 6u);
    const auto in = map.iter_styles_in_range(3, 7);
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].start, 3u);
    EXPECT_EQ(in[0].end, 4u);
    EXPECT_EQ(in[2].end, 7u);
    // add_style reports each covered run with its length.
    std::vector<std::uint64_t> lens;
    map.add_style(1, 7, op("underline", 3, 1),
                  [&](const StyleRange&, std::uint64_t n) { lens.push_back(n); });
    EXPECT_EQ(lens, (std::vector<std::uint64_t>{1, 2, 2, 1}));
}

TEST(Styles, HasKeyValueAnswersForTheOpInForce) {
    Styles styles;
    styles.insert(op("color", 5, 1, KivoValue("red")));
    styles.insert(op("color", 5, 2, KivoValue("blue")));
    styles.insert(op("color", 3, 9, KivoValue("green")));
    EXPECT_TRUE(styles.has_key_value("color", KivoValue("blue")));
    EXPECT_FALSE(styles.has_key_value("color", KivoValue("red")));
    EXPECT_FALSE(styles.has_key_value("bold", KivoValue(true)));
    EXPECT_FALSE(Styles().has_key_value("color", KivoValue("blue")));
    const StyleMeta meta = styles.to_style_meta();
    EXPECT_EQ(meta.styles.at("color").peer, 2u);
    // Same lamport and peer: one op.
    styles.insert(op("color", 5, 2, KivoValue("other")));
    EXPECT_EQ(styles.at(InternalString("color")).size(), 3u);
    EXPECT_TRUE(styles.remove(op("color", 3, 9)));
    EXPECT_FALSE(styles.remove(op("color", 3, 9)));
}

Styles styles_of(std::initializer_list<SharedStyleOp> ops) {
    Styles s;
    for (const auto& o : ops) {
        s.insert(o);
    }
    return s;
}

TEST(StyleRangeElem, CanMergeWithEqualStylesOrAnEmptyNext) {
    const auto bold = op("bold", 1, 1);
    const auto italic = op("italic", 2, 1);
    struct Row {
        StyleRange left;
        StyleRange right;
        bool can_merge;
    };
    const std::vector<Row> rows = {
        {{styles_of({bold}), 3}, {styles_of({bold}), 4}, true},
        {{{}, 3}, {{}, 4}, true},
        {{styles_of({bold}), 3}, {styles_of({italic}), 0}, true},
        {{styles_of({bold}), 3}, {styles_of({italic}), 4}, false},
        {{styles_of({bold}), 3}, {{}, 4}, false},
        // Only the next run's length counts.
        {{styles_of({bold}), 0}, {styles_of({italic}), 4}, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].left.can_merge(rows[i].right), rows[i].can_merge) << "row " << i;
    }
}

TEST(StyleRangeElem, AdjacentRunsMergeInTheTree) {
    const auto bold = op("bold", 1, 1);
    StyleRangeTree tree;
    tree.push(StyleRange{styles_of({bold}), 3});
    tree.push(StyleRange{styles_of({bold}), 4});
    // Different styles but no positions: the empty run disappears.
    tree.push(StyleRange{styles_of({op("italic", 2, 1)}), 0});
    tree.check();
    const auto all = ranges(tree);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].len, 7u);
    EXPECT_EQ(all[0].styles, styles_of({bold}));
    EXPECT_EQ(tree.root_cache(), 7u);
}

TEST(StyleRangeElem, SplitSliceAndTryInsert) {
    const auto bold = op("bold", 1, 1);
    StyleRange run{styles_of({bold}), 10};
    const StyleRange right = run.split(4);
    EXPECT_EQ(run.len, 4u);
    EXPECT_EQ(right.len, 6u);
    EXPECT_EQ(run.styles, styles_of({bold}));
    EXPECT_EQ(right.styles, styles_of({bold}));
    StyleRange short_run{styles_of({bold}), 3};
    EXPECT_EQ(short_run.split(5).len, 0u);

    const StyleRange slice = run._slice(1, 3);
    EXPECT_EQ(slice.len, 2u);
    EXPECT_EQ(slice.styles, styles_of({bold}));
    EXPECT_EQ(run._slice(3, 1).len, 0u);

    StyleRange target{styles_of({bold}), 2};
    EXPECT_TRUE(target.try_insert(99, StyleRange{styles_of({bold}), 5}).has_value());
    EXPECT_EQ(target.len, 7u);
    auto refused = target.try_insert(0, StyleRange{{}, 5});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().len, 5u);
    EXPECT_TRUE(refused.error().styles.empty());
    EXPECT_EQ(target.len, 7u);
}

TEST(StyleRangeElem, CacheIsTheSumOfTheChildren) {
    std::uint64_t cache = 10;
    RangeNumMapTrait::apply_cache_diff(cache, -4);
    EXPECT_EQ(cache, 6u);
    const std::vector<btree::Child<RangeNumMapTrait>> children = {{btree::ArenaIndex{}, 3},
                                                                  {btree::ArenaIndex{}, 2}};
    EXPECT_EQ(RangeNumMapTrait::calc_cache_internal(cache, children), -1);
    EXPECT_EQ(cache, 5u);
    EXPECT_EQ(RangeNumMapTrait::calc_cache_internal(cache, {}), -5);
    EXPECT_EQ(cache, 0u);
}

TEST(StyleRangeMap, DefaultMapHasNoStylesAnywhere) {
    const StyleRangeMap map;
    EXPECT_FALSE(map.styled());
    EXPECT_EQ(StyleRangeMap::DEFAULT_LEN, 4611686018427387903u);
    const auto all = ranges(map.tree());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].len, StyleRangeMap::DEFAULT_LEN);
    for (const std::uint64_t p :
         {std::uint64_t(0), std::uint64_t(1), std::uint64_t(1) << 61, StyleRangeMap::DEFAULT_LEN - 1}) {
        const auto [found, q] = map.tree().query<StyleRangeFinder>(p);
        ASSERT_TRUE(found.has_value()) << p;
        EXPECT_TRUE(found->found) << p;
        EXPECT_EQ(found->cursor.offset, p);
        EXPECT_TRUE(map.tree().get_elem(found->cursor.leaf).styles.empty()) << p;
    }
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST(StyleMeta, ComposeKeepsTheNewerItemPerKey) {
    auto meta = [](std::initializer_list<std::pair<const std::string, StyleMetaItem>> items) {
        StyleMeta m;
        m.styles = items;
        return m;
    };
    const StyleMetaItem l5p1{5, 1, KivoValue("one")};
    const StyleMetaItem l5p2{5, 2, KivoValue("two")};
    const StyleMetaItem l4p9{4, 9, KivoValue("old")};
    struct Row {
        StyleMetaItem existing;
        StyleMetaItem incoming;
        StyleMetaItem result;
    };
    const Row rows[] = {
        {l5p2, l5p1, l5p2},                             // equal time: the greater peer stays
        {l4p9, l5p1, l5p1},                             // greater time replaces
        {l5p1, StyleMetaItem{5, 1, KivoValue()}, l5p1}, // same op: the old value stays
    };
    for (const Row& r : rows) {
        StyleMeta m = meta({{"bold", r.existing}});
        m.compose(meta({{"bold", r.incoming}}));
        EXPECT_EQ(m.styles.at("bold"), r.result);
    }
    StyleMeta m = meta({{"bold", l5p1}});
    m.compose(StyleMeta{});
    EXPECT_EQ(m, meta({{"bold", l5p1}}));
    StyleMeta empty;
    empty.compose(meta({{"bold", l5p1}, {"link", StyleMetaItem{1, 1, KivoValue()}}}));
    EXPECT_EQ(empty.styles.size(), 2u);
    EXPECT_TRUE(empty.styles.at("link").value.is_null());
    EXPECT_FALSE(
        meta({{"bold", l5p1}}).is_mergeable(meta({{"bold", StyleMetaItem{5, 3, KivoValue("one")}}})));
}

TEST(StyleMeta, InfoByteDebugForm) {
    EXPECT_EQ(text_style_info_debug(6),
              "TextStyleInfo { data: \"0b00000110\", expand_before: true, expand_after: true }");
    EXPECT_EQ(text_style_info_debug(2),
              "TextStyleInfo { data: \"0b00000010\", expand_before: true, expand_after: false }");
    EXPECT_EQ(text_style_info_debug(0),
              "TextStyleInfo { data: \"0b00000000\", expand_before: false, expand_after: false }");
    EXPECT_EQ(expand_type_try_from_str("both"), ExpandType::Both);
    EXPECT_EQ(expand_type_try_from_str("Both"), std::nullopt);
}

} // namespace
} // namespace kivo
