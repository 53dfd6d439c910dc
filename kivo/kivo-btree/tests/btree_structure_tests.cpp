// Shape-level behaviour of the B-tree: building, pushing, splitting,
// cutting leaves, queries and navigation on small hand-built trees.
#include <gtest/gtest.h>

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "test_elems.h"

namespace kivo::btree::testing {
namespace {

using Tree = BTree<SegTrait>;
using Finder = LenFinder<SegTrait>;

size_t depth(const Tree& t) {
    auto p = t.first_path();
    return p ? p->size() : 0;
}

TEST(BTreeStructure, NewTreeIsEmptyRoot) {
    Tree t;
    EXPECT_NO_THROW(t.check());
    EXPECT_TRUE(t.is_empty());
    EXPECT_EQ(t.root_cache(), LenSum{});
    EXPECT_FALSE(t.first_leaf());
    EXPECT_FALSE(t.last_leaf());
    EXPECT_FALSE(t.end_cursor());
    EXPECT_EQ(t.internal(t.root()).parent_slot, ROOT_SLOT);
    EXPECT_EQ(t.to_string(),
              "BTree\n    Root Arena(Internal(Index { slot: 0, generation: Generation(1) })) Cache: {len: 0, "
              "sum: 0}\n");
    auto [r, q] = t.query<Finder>(3);
    EXPECT_FALSE(r);
    EXPECT_EQ(q.left, 3u);
    EXPECT_FALSE(q.parent);
    EXPECT_EQ(q.slot, 0);
    EXPECT_EQ(t.iter().next(), nullptr);
}

TEST(BTreeStructure, TwelfthPushSplitsRootKeepingItsIndex) {
    Tree t;
    ArenaIndex root = t.root();
    for (auto& r : units(11))
        t.push(r);
    EXPECT_EQ(t.internal(root).children.size(), 11u);
    t.push(Seg{99999, 1});
    t.check();
    EXPECT_EQ(t.root(), root);
    const auto& rn = t.internal(root);
    ASSERT_EQ(rn.children.size(), 2u);
    EXPECT_EQ(t.internal(rn.children[0].index).children.size(), 6u);
    EXPECT_EQ(t.internal(rn.children[1].index).children.size(), 6u);
    EXPECT_EQ(rn.children[0].cache.len, 6);
    EXPECT_EQ(t.root_cache().len, 12);
}

TEST(BTreeStructure, PushMergesIntoLastElement) {
    Tree t;
    EXPECT_EQ(t.push(Seg{0, 5}).offset, 0u);
    Cursor c = t.push(Seg{5, 3});
    EXPECT_EQ(c.offset, 5u);
    EXPECT_EQ(t.leaf_len(), 1u);
    EXPECT_EQ(t.root_cache().len, 8);
}

// Row: element count -> expected children per level (root first).
TEST(BTreeStructure, BuildFromElementsGroupsTenToANode) {
    struct Row {
        size_t n;
        size_t root_children;
        size_t depth;
    };
    for (Row row :
         {Row{0, 0, 0}, Row{10, 10, 2}, Row{11, 2, 3}, Row{25, 3, 3}, Row{101, 2, 4}, Row{1000, 10, 4}}) {
        Tree t = Tree::build_from_elements(units(row.n));
        SCOPED_TRACE(row.n);
        t.check();
        EXPECT_EQ(t.internal(t.root()).children.size(), row.root_children);
        EXPECT_EQ(depth(t), row.depth);
        EXPECT_EQ(t.root_cache().len, int64_t(row.n));
        EXPECT_EQ(t.root().index.slot, 0u) << "the root keeps its index";
        EXPECT_EQ(t.internal(t.root()).parent_slot, ROOT_SLOT);
    }
}

TEST(BTreeStructure, QueryBoundaryBelongsToTheRight) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 3}).leaf;
    LeafIndex b = t.push(Seg{100, 4}).leaf;
    auto r3 = t.query<Finder>(3).first;
    ASSERT_TRUE(r3);
    EXPECT_EQ(r3->cursor, (Cursor{b, 0}));
    EXPECT_TRUE(r3->found);
    auto r7 = t.query<Finder>(7).first;
    EXPECT_EQ(r7->cursor, (Cursor{b, 4}));
    EXPECT_FALSE(r7->found);
    auto r0 = t.query<Finder>(0).first;
    EXPECT_EQ(r0->cursor, (Cursor{a, 0}));
}

TEST(BTreeStructure, SplitLeafIfNeeded) {
    Tree t = Tree::build_from_elements(units(30, 5));
    LeafIndex first = *t.first_leaf();
    LeafSplit at0 = t.split_leaf_if_needed(Cursor{first, 0});
    EXPECT_FALSE(at0.left_leaf);
    EXPECT_EQ(at0.insert_pos, 0u);
    EXPECT_EQ(at0.next_cursor, (Cursor{first, 0}));
    LeafIndex last = *t.last_leaf();
    LeafSplit atEnd = t.split_leaf_if_needed(Cursor{last, 5});
    EXPECT_FALSE(atEnd.next_cursor);
    EXPECT_EQ(atEnd.insert_pos, t.internal(ArenaIndex::internal(t.leaf(last).parent)).children.size());
    // The last child of the first node: next is the first leaf of the next node.
    const auto& node0 = t.internal(t.internal(t.root()).children[0].index);
    LeafIndex tenth{node0.children[9].index.index};
    LeafSplit mid = t.split_leaf_if_needed(Cursor{tenth, 5});
    ASSERT_TRUE(mid.next_cursor);
    EXPECT_EQ(t.get_elem(mid.next_cursor->leaf).start, 10000);
    // A cut inside: the right part follows in a new leaf.
    LeafSplit cut = t.split_leaf_if_needed(Cursor{first, 2});
    ASSERT_TRUE(cut.split_off);
    EXPECT_EQ(t.get_elem(first), (Seg{0, 2}));
    EXPECT_EQ(t.get_elem(*cut.split_off), (Seg{2, 3}));
    t.check();
    try {
        t.split_leaf_if_needed(Cursor{first, 3});
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "elem.rle_len=2 but pos.offset=3 Elem:Seg(0+2)");
    }
}

TEST(BTreeStructure, InsertInsideElementCutsIt) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 10}).leaf;
    auto [c, cut] = t.insert_by_cursor(Cursor{a, 4}, Seg{500, 2});
    t.check();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(t.get_elem(c.leaf), (Seg{500, 2}));
    EXPECT_EQ(t.to_vec(), (std::vector<Seg>{{0, 4}, {500, 2}, {4, 6}}));
    // Joining the front and the back of the element at the cursor.
    auto front = t.insert_by_cursor(Cursor{c.leaf, 0}, Seg{498, 2}).first;
    EXPECT_EQ(front, (Cursor{c.leaf, 0}));
    auto back = t.insert_by_cursor(Cursor{c.leaf, 4}, Seg{502, 1}).first;
    EXPECT_EQ(back, (Cursor{c.leaf, 4}));
    EXPECT_EQ(t.get_elem(c.leaf), (Seg{498, 5}));
}

TEST(BTreeStructure, NavigationAcrossNodes) {
    Tree t = Tree::build_from_elements(units(25));
    auto leaves = std::vector<LeafIndex>{};
    for (auto l = t.first_leaf(); l; l = t.next_leaf(*l))
        leaves.push_back(*l);
    ASSERT_EQ(leaves.size(), 25u);
    for (size_t i = 0; i + 1 < leaves.size(); ++i) {
        EXPECT_EQ(t.prev_leaf(leaves[i + 1]), leaves[i]);
        EXPECT_EQ(t.compare_pos(Cursor{leaves[i], 1}, Cursor{leaves[i + 1], 0}), std::strong_ordering::less);
        EXPECT_EQ(t.compare_pos(Cursor{leaves[i + 1], 0}, Cursor{leaves[i], 0}),
                  std::strong_ordering::greater);
    }
    EXPECT_FALSE(t.prev_leaf(leaves[0]));
    EXPECT_FALSE(t.next_same_level(t.root()));
    EXPECT_EQ(t.cursor_to_prev_end(Cursor{leaves[10], 0}), (Cursor{leaves[9], 1}));
    EXPECT_FALSE(t.cursor_to_prev_end(Cursor{leaves[0], 0}));
    Path p = t.get_path_to_leaf(leaves[12].arena());
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].arr, 0);
    EXPECT_EQ(p[1].arr, 1);
    EXPECT_EQ(p[2].arr, 2);
    size_t before = 0;
    t.sum_caches_before_leaf(
        Cursor{leaves[12], 1}, [&](const LenSum& c) { before += c.len; },
        [&](const Seg&, uint64_t off) { before += off; });
    EXPECT_EQ(before, 13u);
}

TEST(BTreeStructure, ShiftCursorByOnePassesEmptyElements) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 2}).leaf;
    t.push(Seg{100, 0});
    LeafIndex c = t.push(Seg{200, 3}).leaf;
    Cursor cur{a, 0};
    EXPECT_EQ(t.shift_cursor_by_one(cur), (Cursor{a, 1}));
    EXPECT_EQ(t.shift_cursor_by_one(cur), (Cursor{c, 0}));
    Cursor end{c, 2};
    EXPECT_FALSE(t.shift_cursor_by_one(end));
}

TEST(BTreeStructure, WrongKindAndStaleHandlesStop) {
    Tree t;
    LeafIndex a = t.push(Seg{0, 2}).leaf;
    EXPECT_THROW(t.root().unwrap_leaf(), InternalError);
    try {
        a.arena().unwrap_internal();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "unwrap_internal on leaf node");
    }
    ASSERT_TRUE(t.remove_leaf(a));
    EXPECT_FALSE(t.remove_leaf(a));
    LeafIndex b = t.push(Seg{7, 1}).leaf;
    EXPECT_EQ(b.index.slot, a.index.slot);
    EXPECT_FALSE(t.contains_leaf(a));
    EXPECT_FALSE(t.remove_leaf(a)) << "a stale handle never reaches the slot's new occupant";
    EXPECT_EQ(t.get_elem(b), (Seg{7, 1}));
    try {
        t.get_elem(a);
        FAIL();
    } catch (const InternalError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("missing leaf in the arena (", 0), 0u) << text;
        EXPECT_NE(text.find("btree_nav.h:"), std::string::npos) << text;
    }
}

TEST(BTreeStructure, CheckCatchesACorruptCache) {
    Tree t = Tree::build_from_elements(units(30));
    t.check();
    // Corrupt via a leaf update that claims its cache did not change.
    LeafIndex l = *t.first_leaf();
    t.update_leaf(l, [](Seg& r) {
        r.len = 3;
        return NewElems<Seg>{std::nullopt, std::nullopt, false};
    });
    try {
        t.check();
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_NE(std::string(e.what()).find("check failed: "), std::string::npos);
    }
}

TEST(BTreeStructure, TextFormAndEmptyNodeCheck) {
    Tree t;
    t.push(Seg{0, 2});
    EXPECT_EQ(t.to_string(),
              "BTree\n    Root Arena(Internal(Index { slot: 0, generation: Generation(1) })) Cache: "
              "{len: 2, sum: 1}\n    Leaf(Seg(0+2)) Arena(Leaf(Index { slot: 0, generation: "
              "Generation(1) })) Parent(Index { slot: 0, generation: Generation(1) }) Cache: {len: 2, "
              "sum: 1}\n");
    t.check();
    Tree u = Tree::build_from_elements(units(20));
    ArenaIndex second = u.internal(u.root()).children[1].index;
    for (const auto& c : u.internal(second).children)
        u.free_subtree(c.index);
    u.internal_mut(second).children.clear();
    u.recursive_update_cache(second, true, std::nullopt);
    try {
        u.check();
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "check: a non-root internal node has no children");
    }
}

} // namespace
} // namespace kivo::btree::testing
