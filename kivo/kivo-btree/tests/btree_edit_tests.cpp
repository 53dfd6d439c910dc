// Removal, rebalancing, leaf updates, drains and bulk updates on trees of a
// known shape.
#include <gtest/gtest.h>

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "test_elems.h"

namespace kivo::btree::testing {
namespace {

using Tree = BTree<SegTrait>;
using Finder = LenFinder<SegTrait>;

// Child counts of the root's children.
std::vector<size_t> shape(const Tree& t) {
    std::vector<size_t> out;
    for (const auto& c : t.internal(t.root()).children)
        out.push_back(c.is_leaf() ? 0 : t.internal(c.index).children.size());
    return out;
}

std::vector<LeafIndex> leaves(const Tree& t) {
    std::vector<LeafIndex> out;
    for (auto l = t.first_leaf(); l; l = t.next_leaf(*l))
        out.push_back(*l);
    return out;
}

// Row: build n leaves (nodes of 10), remove the given leaf positions in
// order; expect the root's children to have these counts.
TEST(BTreeRebalance, RepairByMergeOrBorrow) {
    struct Row {
        const char* what;
        size_t n;
        std::vector<size_t> remove;
        std::vector<size_t> shape;
    };
    const std::vector<Row> rows = {
        {"second node borrows from its left sibling", 20, {19, 18, 17, 16, 15}, {8, 7}},
        {"first node borrows from its right sibling", 20, {0, 0, 0, 0, 0}, {7, 8}},
        {"second node merges with its left sibling, the root collapses", 16, {0, 0, 0, 0, 11}, {0}},
        {"first node merges with its right sibling", 16, {0, 0, 0, 0, 0}, {0}},
        {"no repair at 6 children", 20, {0, 0, 0, 0}, {6, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Tree t = Tree::build_from_elements(units(row.n));
        ArenaIndex root = t.root();
        for (size_t p : row.remove) {
            auto ls = leaves(t);
            ASSERT_TRUE(t.remove_leaf(ls[p]));
            t.check();
        }
        std::vector<size_t> s = shape(t);
        if (row.shape == std::vector<size_t>{0})
            EXPECT_TRUE(t.internal(t.root()).is_child_leaf()) << "collapsed into the root";
        else
            EXPECT_EQ(s, row.shape);
        EXPECT_EQ(t.root(), root);
        EXPECT_EQ(t.internal(root).parent_slot, ROOT_SLOT);
        EXPECT_EQ(size_t(t.root_cache().len), row.n - row.remove.size());
    }
}

TEST(BTreeRebalance, RemovingEverythingLeavesAnEmptyRoot) {
    Tree t = Tree::build_from_elements(units(150));
    ArenaIndex root = t.root();
    for (auto l : leaves(t))
        ASSERT_TRUE(t.remove_leaf(l));
    t.check();
    EXPECT_TRUE(t.is_empty());
    EXPECT_EQ(t.root(), root);
    EXPECT_EQ(t.root_cache(), LenSum{});
    EXPECT_EQ(t.node_len(), 1u);
}

TEST(BTreeUpdateLeaf, EditOutcomes) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 4}).leaf;
    LeafIndex b = t.push(Seg{100, 4}).leaf;
    // Nothing changes.
    auto r0 = t.update_leaf(a, [](Seg&) { return NewElems<Seg>{}; });
    EXPECT_TRUE(r0.first);
    EXPECT_TRUE(r0.second.empty());
    // One new element that continues into the next leaf merges into its front.
    auto r1 = t.update_leaf(a, [](Seg& s) {
        s.split(2);
        return NewElems<Seg>{Seg{98, 2}, std::nullopt};
    });
    ASSERT_EQ(r1.second.size(), 1u);
    EXPECT_EQ(r1.second[0], b);
    EXPECT_EQ(t.get_elem(b), (Seg{98, 6}));
    // Two new elements always become two leaves.
    auto r2 = t.update_leaf(a, [](Seg&) { return NewElems<Seg>{Seg{50, 1}, Seg{60, 1}}; });
    EXPECT_EQ(r2.second.size(), 2u);
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{0, 2}, {50, 1}, {60, 1}, {98, 6}}));
    // An emptied element with a new one: the new one takes its place.
    auto r3 = t.update_leaf(a, [](Seg& s) {
        s.len = 0;
        return NewElems<Seg>{Seg{7, 3}, std::nullopt};
    });
    EXPECT_TRUE(r3.first);
    EXPECT_EQ(t.get_elem(a), (Seg{7, 3}));
    // New elements of length 0 are dropped.
    auto r4 = t.update_leaf(a, [](Seg&) { return NewElems<Seg>{Seg{1, 0}, Seg{2, 0}}; });
    EXPECT_TRUE(r4.second.empty());
    // Emptied without replacement: the leaf goes.
    auto r5 = t.update_leaf(a, [](Seg& s) { s.len = 0; });
    EXPECT_FALSE(r5.first);
    EXPECT_FALSE(t.contains_leaf(a));
    t.check();
    EXPECT_EQ(t.root_cache().len, 8);
}

TEST(BTreeUpdateLeaf, FullParentSplitsBeforeNewLeaves) {
    Tree t = Tree::build_from_elements(units(10));
    LeafIndex fifth = leaves(t)[4];
    auto [kept, added] = t.update_leaf(fifth, [](Seg&) { return NewElems<Seg>{Seg{5, 1}, Seg{6, 1}}; });
    t.check();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(shape(t), (std::vector<size_t>{7, 5}));
    EXPECT_EQ(t.leaf(added[0]).parent, t.leaf(fifth).parent);
}

TEST(BTreeDrain, RangeInsideOneElement) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 5}).leaf;
    {
        auto d = t.drain(QueryResult{Cursor{a, 1}, true}, QueryResult{Cursor{a, 3}, true});
        auto e = d.next();
        ASSERT_TRUE(e);
        EXPECT_EQ(*e, (Seg{1, 2}));
        EXPECT_FALSE(d.next());
    }
    t.check();
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{0, 1}, {3, 2}}));
    EXPECT_EQ(t.root_cache().len, 3);
}

TEST(BTreeDrain, EmptyRangesAndAbsentBounds) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 5}).leaf;
    { auto d = t.drain(QueryResult{Cursor{a, 2}, true}, QueryResult{Cursor{a, 2}, true}); }
    t.check();
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{0, 2}, {2, 3}})) << "the element stays cut";
    {
        auto d = t.drain(std::nullopt, QueryResult{Cursor{a, 1}, true});
        EXPECT_FALSE(d.next());
    }
    EXPECT_EQ(t.root_cache().len, 5);
}

TEST(BTreeDrain, ReversedRangeIsRefused) {
    Tree t = Tree::build_from_elements(units(50, 3));
    std::string before = t.to_string();
    auto a = t.query<Finder>(100).first;
    auto b = t.query<Finder>(40).first;
    {
        auto d = t.drain(a, b);
        EXPECT_TRUE(d.refused());
        EXPECT_FALSE(d.next());
    }
    t.check();
    EXPECT_EQ(t.to_string(), before);
}

TEST(BTreeDrain, WholeTreeAndDiscardedDrain) {
    Tree t = Tree::build_from_elements(units(300, 2));
    ArenaIndex root = t.root();
    size_t count = 0;
    {
        auto d = t.drain(t.query<Finder>(0).first, t.query<Finder>(600).first);
        while (auto e = d.next())
            ++count;
    }
    EXPECT_EQ(count, 300u);
    t.check();
    EXPECT_TRUE(t.is_empty());
    EXPECT_EQ(t.root(), root);
    EXPECT_EQ(t.root_cache(), LenSum{});

    Tree u = Tree::build_from_elements(units(300, 2));
    { auto d = u.drain(u.query<Finder>(101).first, u.query<Finder>(451).first); }
    u.check();
    EXPECT_EQ(u.root_cache().len, 250);
}

TEST(BTreeDrainDeathTest, BrokenTreeFoundWhileFinishingStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Tree t;
            t.push(Seg{0, 2});
            const LeafIndex b = t.push(Seg{10, 2}).leaf;
            t.push(Seg{20, 2});
            auto d = t.drain(t.query<Finder>(0).first, t.query<Finder>(6).first);
            (void)d.next();
            // The next leaf to drain goes behind the drain's back.
            (void)t.remove_leaf(b);
        },
        "B-tree drain: missing drained leaf in the arena");
}

TEST(BTreeRange, UpdateRangeInsideOneElementReturnsBothCuts) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 10}).leaf;
    LeafList created = t.update_range(Cursor{a, 2}, Cursor{a, 6}, [](Seg& s) {
        LenSum before = SegTrait::get_elem_cache(s);
        s.start += 100;
        return std::optional(SegTrait::sub_cache(SegTrait::get_elem_cache(s), before));
    });
    t.check();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(t.get_elem(created[0]), (Seg{6, 4})) << "the leaf cut at the end comes first";
    EXPECT_EQ(t.get_elem(created[1]), (Seg{102, 4}));
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{0, 2}, {102, 4}, {6, 4}}));
}

TEST(BTreeRange, UpdateLeafRangesCutsAtEveryBorder) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 5}).leaf;
    std::vector<LeafRangeUpdateOf<int64_t>> ups = {{a, 0, 3, 10}, {a, 2, 5, 100}};
    auto out = t.update_leaf_ranges(ups, [](Seg& s, int64_t add) { s.start += add; });
    t.check();
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{10, 2}, {112, 1}, {103, 2}}));
}

TEST(BTreeRange, WindowsSkipAnEndAtOffsetZero) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 4}).leaf;
    LeafIndex b = t.push(Seg{100, 4}).leaf;
    auto it = t.iter_range(Cursor{a, 1}, Exclusive{Cursor{b, 0}});
    auto w = it.next_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->start, 1u);
    EXPECT_EQ(w->end, 4u);
    EXPECT_FALSE(it.next_window());
    EXPECT_FALSE(it.end_inclusive_);
    auto keep = t.iter_range(Cursor{a, 1}, Exclusive{Cursor{b, 0}});
    keep.next_window(true);
    auto last = keep.next_window(true);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->end, 0u);
}

TEST(BTreeCaches, BatchedDifferencesReachTheRoot) {
    Tree t = Tree::build_from_elements(units(130));
    auto ls = leaves(t);
    Tree::DiffMap diffs;
    for (size_t i : {0u, 1u, 57u, 129u}) {
        LenSum before = SegTrait::get_elem_cache(t.get_elem(ls[i]));
        t.leaf_mut(ls[i]).elem.len += 4;
        diffs[ls[i].arena()] = SegTrait::sub_cache(SegTrait::get_elem_cache(t.get_elem(ls[i])), before);
    }
    diffs[t.root()] = LenSum{1000, 1000}; // a root key is never applied
    t.propagate_dirty_caches(std::move(diffs));
    t.check();
    EXPECT_EQ(t.root_cache().len, 130 + 16);
}

TEST(BTreeCaches, PruningFreedChildren) {
    Tree t = Tree::build_from_elements(units(30));
    auto ls = leaves(t);
    ArenaIndex parent = ArenaIndex::internal(t.leaf(ls[3]).parent);
    t.free_subtree(ls[3].arena());
    t.free_subtree(ls[4].arena());
    t.filter_deleted_children(parent);
    t.recursive_update_cache(parent, true, std::nullopt);
    t.check();
    EXPECT_EQ(t.root_cache().len, 28);
    t.filter_deleted_children(parent);
    EXPECT_EQ(t.internal(parent).children.size(), 8u) << "nothing more to prune";
}

TEST(BTreeInsertMany, WithoutCursorFillsAnEmptyTree) {
    Tree t;
    ArenaIndex root = t.root();
    t.insert_many_by_cursor(std::nullopt, units(25));
    t.check();
    EXPECT_EQ(shape(t), (std::vector<size_t>{10, 10, 5}));
    EXPECT_EQ(t.root(), root);
    try {
        t.insert_many_by_cursor(std::nullopt, units(3));
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "Cursor must be provided when tree is not empty");
    }
}

TEST(BTreeInsertMany, PreviousLeafAbsorbsLeadingElements) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 2}).leaf;
    LeafIndex b = t.push(Seg{100, 2}).leaf;
    t.insert_many_by_cursor(Cursor{b, 0}, {Seg{2, 1}, Seg{500, 1}, Seg{3, 1}});
    t.check();
    EXPECT_EQ(t.get_elem(a), (Seg{0, 3}));
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{0, 3}, {500, 1}, {3, 1}, {100, 2}}));
}

TEST(BTreeBulk, ResetWalkEntersOnlyCountedSubtrees) {
    // Sums of 0 (runs starting at 0 of length 1) mark unchanged subtrees.
    std::vector<Seg> elems(40, Seg{0, 1});
    elems[35] = Seg{5, 1};
    Tree t = Tree::build_from_elements(elems);
    size_t cleared = 0;
    t.reset_diff_statuses(
        [](LenSum& c) {
            int64_t v = c.sum;
            c.sum = 0;
            return v;
        },
        [&](Seg&) { ++cleared; });
    EXPECT_EQ(cleared, 1u);
}

TEST(BTreeBulk, PrependJoinsOrAddsInFront) {
    Tree t;
    LeafIndex first = t.prepend(Seg{10, 2});
    EXPECT_EQ(t.prepend(Seg{8, 2}), first);
    EXPECT_EQ(t.get_elem(first), (Seg{8, 4}));
    LeafIndex other = t.prepend(Seg{500, 1});
    EXPECT_NE(other, first);
    t.check();
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{500, 1}, {8, 4}}));
}

} // namespace
} // namespace kivo::btree::testing
