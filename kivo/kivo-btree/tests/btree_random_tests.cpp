// Random operation sequences against a flat model: after every step the tree
// must pass its structural check (caches, parent slots, equal leaf depth, fill
// rules, reachability) and read exactly like the model.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "test_elems.h"

namespace kivo::btree::testing {
namespace {

// How each element kind maps to model values.
struct SegPolicy {
    using Trait = SegTrait;
    using Elem = Seg;
    using Value = int64_t;
    static Elem random(std::mt19937_64& rng) {
        // Starts on a coarse grid so that runs join now and then.
        return Seg{int64_t(rng() % 200) * 8, 1 + rng() % 8};
    }
    static void append(const Elem& e, std::vector<Value>& out) {
        for (uint64_t i = 0; i < e.len; ++i)
            out.push_back(e.start + int64_t(i));
    }
    // The range-update step: empties some runs, shifts the others by one.
    static std::optional<LenSum> step(Elem& e) {
        LenSum before = Trait::get_elem_cache(e);
        if (e.start % 5 == 0)
            e.len = 0;
        else
            e.start += 1;
        return Trait::sub_cache(Trait::get_elem_cache(e), before);
    }
    static void bump(Elem& e) { e.start += 1; }
    static void bump_value(Value& v) { v += 1; }
};

struct CharsPolicy {
    using Trait = CharsTrait;
    using Elem = Chars;
    using Value = char;
    static Elem random(std::mt19937_64& rng) {
        std::string s;
        size_t n = 1 + rng() % 6;
        for (size_t i = 0; i < n; ++i)
            s.push_back(char('a' + rng() % 26));
        return Chars{s};
    }
    static void append(const Elem& e, std::vector<Value>& out) {
        out.insert(out.end(), e.s.begin(), e.s.end());
    }
    static std::optional<LenSum> step(Elem& e) {
        LenSum before = Trait::get_elem_cache(e);
        if (!e.s.empty() && e.s[0] < 'h')
            e.s.clear();
        else
            for (char& c : e.s)
                c = char(c + 1);
        return Trait::sub_cache(Trait::get_elem_cache(e), before);
    }
    static void bump(Elem& e) {
        for (char& c : e.s)
            c = char(c + 1);
    }
    static void bump_value(Value& v) { v = char(v + 1); }
};

template <class P>
class Harness {
public:
    using Tree = BTree<typename P::Trait>;
    using Elem = typename P::Elem;
    using Value = typename P::Value;
    using Finder = LenFinder<typename P::Trait>;

    explicit Harness(uint64_t seed) : rng_(seed) {}

    uint64_t pos(bool inclusive_end) {
        uint64_t n = model_.size();
        return inclusive_end ? rng_() % (n + 1) : rng_() % n;
    }

    std::optional<Cursor> cursor_at(uint64_t p) {
        auto r = tree_.template query<Finder>(p).first;
        if (!r)
            return std::nullopt;
        return r->cursor;
    }

    uint64_t start_of(LeafIndex l) {
        uint64_t s = 0;
        tree_.sum_caches_before_leaf(
            Cursor{l, 0}, [&](const LenSum& c) { s += uint64_t(c.len); }, [](const Elem&, uint64_t) {});
        return s;
    }

    std::vector<Value> values(const std::vector<Elem>& es) {
        std::vector<Value> v;
        for (const Elem& e : es)
            P::append(e, v);
        return v;
    }

    void replace(uint64_t at, uint64_t count, const std::vector<Value>& with) {
        model_.erase(model_.begin() + at, model_.begin() + at + count);
        model_.insert(model_.begin() + at, with.begin(), with.end());
    }

    void verify() {
        tree_.check();
        std::vector<Value> flat;
        tree_.for_each([&](const Elem& e) { P::append(e, flat); });
        ASSERT_EQ(flat, model_);
        ASSERT_EQ(uint64_t(tree_.root_cache().len), model_.size());
    }

    std::string step() {
        size_t n = model_.size();
        // Grow towards a few thousand units, then hover there.
        int op = int(rng_() % 100);
        if (n < 2500 && op >= 40 && rng_() % 3 != 0)
            op = int(rng_() % 38);
        if (op < 10) {
            Elem e = P::random(rng_);
            P::append(e, model_);
            tree_.push(e);
            return "push";
        }
        if (op < 14) {
            Elem e = P::random(rng_);
            auto v = values({e});
            model_.insert(model_.begin(), v.begin(), v.end());
            tree_.prepend(e);
            return "prepend";
        }
        if (op < 30) {
            uint64_t p = pos(true);
            Elem e = P::random(rng_);
            replace(p, 0, values({e}));
            tree_.template insert_by_query_result<Finder>(p, e);
            return "insert@" + std::to_string(p);
        }
        if (op < 38) {
            uint64_t p = pos(true);
            std::vector<Elem> es;
            size_t k = 2 + rng_() % 5;
            for (size_t i = 0; i < k; ++i)
                es.push_back(P::random(rng_));
            replace(p, 0, values(es));
            tree_.insert_many_by_cursor(cursor_at(p), es);
            return "insert_many@" + std::to_string(p);
        }
        if (n == 0)
            return "skip";
        if (op < 48) {
            LeafIndex l = cursor_at(pos(false))->leaf;
            uint64_t s = start_of(l);
            uint64_t len = tree_.get_elem(l).rle_len();
            auto removed = tree_.remove_leaf(l);
            EXPECT_TRUE(removed);
            replace(s, len, {});
            return "remove_leaf";
        }
        if (op < 60) {
            LeafIndex l = cursor_at(pos(false))->leaf;
            uint64_t s = start_of(l);
            Elem old = tree_.get_elem(l);
            uint64_t len = old.rle_len();
            int kind = int(rng_() % 4);
            Elem a = P::random(rng_), b = P::random(rng_);
            uint64_t cut = rng_() % (len + 1);
            std::vector<Elem> result;
            tree_.update_leaf(l, [&](Elem& e) {
                NewElems<Elem> out;
                if (kind == 0) {
                    e.split(cut);
                } else if (kind == 1) {
                    e.split(0);
                } else if (kind == 2) {
                    out.first = e.split(cut);
                } else {
                    out.first = e.split(cut);
                    out.second = a;
                }
                result.push_back(e);
                if (out.first)
                    result.push_back(*out.first);
                if (out.second)
                    result.push_back(*out.second);
                return out;
            });
            (void)b;
            replace(s, len, values(result));
            return "update_leaf kind " + std::to_string(kind);
        }
        if (op < 72) {
            uint64_t a = pos(true), b = pos(true);
            bool reversed = rng_() % 8 == 0;
            if ((a > b) != reversed)
                std::swap(a, b);
            auto qa = tree_.template query<Finder>(a).first;
            auto qb = tree_.template query<Finder>(b).first;
            std::vector<Value> got;
            bool refused;
            {
                auto d = tree_.drain(qa, qb);
                while (auto e = d.next())
                    P::append(*e, got);
                refused = d.refused();
            }
            if (a > b) {
                EXPECT_TRUE(refused);
                EXPECT_TRUE(got.empty());
                return "reversed drain";
            }
            std::vector<Value> expect(model_.begin() + a, model_.begin() + b);
            EXPECT_EQ(got, expect);
            replace(a, b - a, {});
            return "drain " + std::to_string(a) + ".." + std::to_string(b);
        }
        if (op < 82) {
            uint64_t a = pos(true), b = pos(true);
            if (a > b)
                std::swap(a, b);
            Cursor ca = *cursor_at(a), cb = *cursor_at(b);
            // What the step does to the parts of the range's elements.
            std::vector<Elem> after;
            if (a < b) {
                auto it = tree_.iter_range(ca, Exclusive{cb});
                while (auto w = it.next_window()) {
                    Elem piece = w->elem->_slice(w->start, w->end);
                    P::step(piece);
                    after.push_back(piece);
                }
            }
            tree_.update_range(ca, cb, [](Elem& e) { return P::step(e); });
            replace(a, b - a, values(after));
            return "update_range " + std::to_string(a) + ".." + std::to_string(b);
        }
        if (op < 90) {
            // Updates over one to three leaves (a leaf may be named twice).
            std::vector<LeafRangeUpdateOf<int>> ups;
            size_t leaves = 1 + rng_() % 3;
            for (size_t li = 0; li < leaves; ++li) {
                LeafIndex l = cursor_at(pos(false))->leaf;
                uint64_t s = start_of(l);
                uint64_t len = tree_.get_elem(l).rle_len();
                size_t k = 1 + rng_() % 3;
                for (size_t i = 0; i < k; ++i) {
                    uint64_t x = rng_() % len, y = rng_() % len;
                    if (x > y)
                        std::swap(x, y);
                    ups.push_back({l, x, y + 1, 0});
                    for (uint64_t j = x; j <= y; ++j)
                        P::bump_value(model_[s + j]);
                }
            }
            tree_.update_leaf_ranges(ups, [](Elem& e, int) { P::bump(e); });
            return "update_leaf_ranges";
        }
        if (op < 93) {
            tree_ = Tree::build_from_elements(tree_.to_vec());
            return "rebuild";
        }
        uint64_t total = 0;
        auto walk = filtered_walk(
            tree_, [](const LenSum& c) { return c.len > 0; },
            [](const Elem& e, uint32_t) { return std::optional<uint64_t>(e.rle_len()); });
        while (auto r = walk.next())
            total += *r;
        EXPECT_EQ(total, model_.size());
        return "filtered_walk";
    }

    Tree tree_;
    std::vector<Value> model_;
    std::mt19937_64 rng_;
};

template <class P>
void run_seeds(uint64_t first_seed, size_t seeds, size_t steps) {
    for (uint64_t seed = first_seed; seed < first_seed + seeds; ++seed) {
        Harness<P> h(seed);
        size_t deepest = 0, most = 0;
        std::map<std::string, size_t> ops;
        for (size_t i = 0; i < steps; ++i) {
            std::string what;
            try {
                what = h.step();
                h.verify();
            } catch (const InternalError& e) {
                FAIL() << "seed " << seed << " step " << i << " (" << what << "): " << e.what();
            }
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "seed " << seed << " step " << i << " (" << what << ")";
                return;
            }
            auto path = h.tree_.first_path();
            deepest = std::max(deepest, path ? path->size() : 0);
            most = std::max(most, h.tree_.leaf_len());
            ops[what.substr(0, what.find_first_of(" @"))]++;
        }
        // The sequence must have reached trees several levels deep, with
        // every kind of step taken.
        EXPECT_GE(deepest, 4u) << "seed " << seed;
        EXPECT_GE(ops.size(), 11u) << "seed " << seed;
        if (seed == first_seed)
            std::cout << "deepest path " << deepest << ", most leaves " << most << "\n";
    }
}

TEST(BTreeRandom, SegmentsAgainstVector) {
    run_seeds<SegPolicy>(1, 6, 1000);
}

TEST(BTreeRandom, CharsAgainstString) {
    run_seeds<CharsPolicy>(100, 6, 1000);
}

TEST(BTreeRandom, LeafIndexesSurviveRebalancing) {
    using Tree = BTree<SegTrait>;
    std::mt19937_64 rng(7);
    Tree t;
    std::vector<std::pair<LeafIndex, Seg>> leaves;
    for (int i = 0; i < 800; ++i) {
        Seg s{int64_t(i) * 100, 1 + rng() % 4};
        leaves.emplace_back(t.push(s).leaf, s);
    }
    std::shuffle(leaves.begin(), leaves.end(), rng);
    for (size_t i = 0; i < 600; ++i) {
        auto removed = t.remove_leaf(leaves[i].first);
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, leaves[i].second);
        if (i % 50 == 0)
            t.check();
    }
    t.check();
    for (size_t i = 600; i < leaves.size(); ++i)
        EXPECT_EQ(t.get_elem(leaves[i].first), leaves[i].second);
    for (size_t i = 0; i < 600; ++i)
        EXPECT_FALSE(t.contains_leaf(leaves[i].first));
}

} // namespace
} // namespace kivo::btree::testing
