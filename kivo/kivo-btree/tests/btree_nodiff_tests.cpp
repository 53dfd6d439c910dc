// A trait whose cache cannot be adjusted by a difference (it holds the first
// and last key below a node, like the tree children's key ranges): every
// change must recompute the levels above it, and no difference is applied.
#include <gtest/gtest.h>

#include <random>

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "test_elems.h"

namespace kivo::btree::testing {
namespace {

struct KeyRange {
    std::optional<int64_t> first, last;
    int64_t len = 0;
    friend bool operator==(const KeyRange&, const KeyRange&) = default;
};

std::ostream& operator<<(std::ostream& os, const KeyRange& k) {
    return os << "{" << k.first.value_or(-1) << ".." << k.last.value_or(-1) << " len " << k.len << "}";
}

struct KeyRangeTrait {
    using Elem = Seg;
    using Cache = KeyRange;
    using CacheDiff = KeyRange;
    static constexpr bool use_diff = false;

    static CacheDiff calc_cache_internal(Cache& c, std::span<const Child<KeyRangeTrait>> children) {
        Cache next;
        if (!children.empty()) {
            next.first = children.front().cache.first;
            next.last = children.back().cache.last;
        }
        for (const auto& ch : children)
            next.len += ch.cache.len;
        c = next;
        return {};
    }
    static Cache get_elem_cache(const Elem& e) {
        return {e.start, e.start + int64_t(e.len) - 1, int64_t(e.len)};
    }
    static CacheDiff sub_cache(const Cache&, const Cache&) { return {}; }
    static void apply_cache_diff(Cache&, const CacheDiff&) { panic_unreachable(); }
    static void merge_cache_diff(CacheDiff&, const CacheDiff&) { panic_unreachable(); }
    static uint64_t cache_len(const Cache& c) { return uint64_t(c.len); }
};

TEST(BTreeNoDiff, EveryLevelIsRecomputed) {
    using Tree = BTree<KeyRangeTrait>;
    using Finder = LenFinder<KeyRangeTrait>;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 rng(seed);
        Tree t;
        std::vector<int64_t> model;
        for (int step = 0; step < 1200; ++step) {
            int op = int(rng() % 10);
            if (op < 6 || model.size() < 50) {
                uint64_t p = rng() % (model.size() + 1);
                Seg s{int64_t(rng() % 100000) * 10, 1 + rng() % 3};
                if (op == 0)
                    t.push(s), p = model.size();
                else if (op == 1)
                    t.prepend(s), p = 0;
                else
                    t.insert_by_query_result<Finder>(p, s);
                for (uint64_t i = 0; i < s.len; ++i)
                    model.insert(model.begin() + long(p + i), s.start + int64_t(i));
            } else if (op < 8) {
                uint64_t p = rng() % model.size();
                LeafIndex l = t.query<Finder>(p).first->cursor.leaf;
                uint64_t start = 0;
                t.sum_caches_before_leaf(
                    Cursor{l, 0}, [&](const KeyRange& c) { start += uint64_t(c.len); },
                    [](const Seg&, uint64_t) {});
                uint64_t len = t.get_elem(l).len;
                t.remove_leaf(l);
                model.erase(model.begin() + long(start), model.begin() + long(start + len));
            } else {
                uint64_t a = rng() % (model.size() + 1), b = rng() % (model.size() + 1);
                if (a > b)
                    std::swap(a, b);
                { auto d = t.drain(t.query<Finder>(a).first, t.query<Finder>(b).first); }
                model.erase(model.begin() + long(a), model.begin() + long(b));
            }
            ASSERT_NO_THROW(t.check()) << "seed " << seed << " step " << step;
            std::vector<int64_t> flat;
            t.for_each([&](const Seg& s) {
                for (uint64_t i = 0; i < s.len; ++i)
                    flat.push_back(s.start + int64_t(i));
            });
            ASSERT_EQ(flat, model) << "seed " << seed << " step " << step;
            if (!model.empty()) {
                EXPECT_EQ(t.root_cache().first, model.front());
                EXPECT_EQ(t.root_cache().last, model.back());
            }
        }
    }
}

TEST(BTreeWalks, FilteredWalkSkipsSubtreesAndRangeQueries) {
    using Tree = BTree<SegTrait>;
    std::vector<Seg> elems;
    for (int i = 0; i < 60; ++i)
        elems.push_back(Seg{i * 10, (i == 0 || i == 59) ? 2u : 0u});
    Tree t = Tree::build_from_elements(elems);
    std::vector<int64_t> seen;
    size_t visited = 0;
    auto walk = filtered_walk(
        t, [](const LenSum& c) { return c.len > 0; },
        [&](const Seg& s, uint32_t) {
            ++visited;
            return s.len > 0 ? std::optional<int64_t>(s.start) : std::nullopt;
        });
    while (auto r = walk.next())
        seen.push_back(*r);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 590}));
    EXPECT_EQ(visited, 2u) << "leaves of empty subtrees are never visited";

    Tree empty;
    auto none = filtered_walk(
        empty, [](const LenSum&) { return true; },
        [](const Seg&, uint32_t) { return std::optional<int>(1); });
    EXPECT_FALSE(none.next());
    EXPECT_FALSE(empty.range<LenFinder<SegTrait>>(0, 0));
    auto r = t.range<LenFinder<SegTrait>>(1, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first.cursor.offset, 1u);
    EXPECT_EQ(t.get_elem(r->second.cursor.leaf).start, 590);
}

TEST(BTreeWalks, FreedSubtreeSlotsAreReusedFirstChildFirst) {
    using Tree = BTree<SegTrait>;
    std::vector<Seg> elems;
    for (int i = 0; i < 13; ++i)
        elems.push_back(Seg{i * 100, 1});
    Tree t = Tree::build_from_elements(elems); // nodes of 10 and 3 leaves
    ArenaIndex second = t.internal(t.root()).children[1].index;
    ArenaIdx first_child = t.internal(second).children[0].index.index;
    t.internal_mut(t.root()).children.remove(1);
    t.free_subtree(second);
    t.recursive_update_cache(t.root(), true, std::nullopt);
    t.check();
    EXPECT_EQ(t.root_cache().len, 10);
    EXPECT_EQ(t.get_internal(second), nullptr);
    LeafIndex next = t.push(Seg{7, 1}).leaf;
    EXPECT_EQ(next.index.slot, first_child.slot) << "the node's first child was freed last";
    t.check();
}

} // namespace
} // namespace kivo::btree::testing
