#include "kivo-internal/delta/seq.h"
#include "kivo-internal/op/content.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace kivo::delta;

namespace {

// A run of consecutive element numbers [start, end); runs join when they
// continue each other, the way arena slices do.
struct ElemRun {
    int start = 0;
    int end = 0;
    std::size_t length() const { return static_cast<std::size_t>(end - start); }
    ElemRun take(std::size_t n) {
        ElemRun front{start, start + static_cast<int>(n)};
        start += static_cast<int>(n);
        return front;
    }
    std::expected<void, ElemRun> value_extend(ElemRun other) {
        if (other.start != end) {
            return std::unexpected(other);
        }
        end = other.end;
        return {};
    }
    bool operator==(const ElemRun&) const = default;
};

// Attributes that merge only when equal.
struct Tag {
    int tag = 0;
    bool is_mergeable(const Tag& o) const { return tag == o.tag; }
    bool operator==(const Tag&) const = default;
};

using D = Delta<ElemRun>;
using DT = Delta<ElemRun, Tag>;
using I = D::Item;

std::string show(const D& d) {
    std::string s;
    for (const auto& it : d.items()) {
        if (it.is_retain()) {
            s += "R" + std::to_string(it.as_retain().retain);
        } else if (it.is_insert()) {
            s += "I[" + std::to_string(it.as_insert().insert.start) + "," +
                 std::to_string(it.as_insert().insert.end) + ")";
        } else {
            s += "D" + std::to_string(it.as_delete().delete_);
        }
        s += " ";
    }
    return s;
}

// Applies a delta to a sequence of element numbers.
std::vector<int> apply_delta(std::vector<int> seq, const D& d) {
    std::vector<int> out;
    std::size_t pos = 0;
    for (const auto& it : d.items()) {
        if (it.is_retain()) {
            for (std::size_t k = 0; k < it.as_retain().retain; ++k) {
                out.push_back(seq.at(pos++));
            }
        } else if (it.is_insert()) {
            for (int v = it.as_insert().insert.start; v < it.as_insert().insert.end; ++v) {
                out.push_back(v);
            }
        } else {
            pos += it.as_delete().delete_;
        }
    }
    while (pos < seq.size()) {
        out.push_back(seq[pos++]);
    }
    return out;
}

} // namespace

TEST(KivoDeltaSeq, PushNormalForm) {
    D d;
    d.del(2).del(3);
    EXPECT_EQ(show(d), "D5 ");

    D ab;
    ab.insert(ElemRun{0, 1}).del(1).insert(ElemRun{1, 2});
    EXPECT_EQ(show(ab), "I[0,2) D1 ");

    D x;
    x.del(1).insert(ElemRun{9, 10});
    EXPECT_EQ(show(x), "I[9,10) D1 ");

    D r;
    r.retain(2).retain(3);
    EXPECT_EQ(show(r), "R5 ");

    DT tagged;
    tagged.retain(2, Tag{1}).retain(3, Tag{2});
    EXPECT_EQ(tagged.items().size(), 2u);

    D zero;
    zero.retain(0).del(0);
    EXPECT_TRUE(zero.empty());

    D gap;
    EXPECT_FALSE(gap.push(I::insert(ElemRun{0, 2})));
    EXPECT_FALSE(gap.push(I::insert(ElemRun{5, 6})));
    EXPECT_TRUE(gap.push(I::insert(ElemRun{6, 7})));
    EXPECT_EQ(show(gap), "I[0,2) I[5,7) ");
}

TEST(KivoDeltaSeq, ComposeExamples) {
    struct Row {
        D a, b;
        std::string expect;
    };
    std::vector<Row> rows;
    rows.push_back({D().insert(ElemRun{0, 3}), D().retain(3).insert(ElemRun{10, 11}), "I[0,3) I[10,11) "});
    rows.push_back({D().insert(ElemRun{0, 3}), D().del(1), "I[1,3) "});
    rows.push_back({D().retain(5), D().del(2), "D2 "});
    rows.push_back({D().del(2), D().insert(ElemRun{20, 21}), "I[20,21) D2 "});
    rows.push_back({D().retain(2).insert(ElemRun{0, 2}).retain(1), D(), "R2 I[0,2) "});
    rows.push_back({D().retain(1).del(1), D().retain(1).insert(ElemRun{7, 8}), "R1 I[7,8) D1 "});
    for (auto& r : rows) {
        EXPECT_EQ(show(std::move(r.a).compose(std::move(r.b))), r.expect);
    }
}

TEST(KivoDeltaSeq, RandomComposeMatchesSequentialApplication) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    int next_value = 1000;
    auto random_delta = [&](std::size_t len) {
        D d;
        std::size_t pos = 0;
        while (pos < len || rng() % 3 == 0) {
            switch (rng() % 3) {
            case 0: {
                std::size_t n = std::min<std::size_t>(len - pos, rng() % 3 + 1);
                d.retain(n);
                pos += n;
                break;
            }
            case 1: {
                int n = static_cast<int>(rng() % 3 + 1);
                d.insert(ElemRun{next_value, next_value + n});
                next_value += n + static_cast<int>(rng() % 2);
                break;
            }
            default: {
                std::size_t n = std::min<std::size_t>(len - pos, rng() % 3 + 1);
                d.del(n);
                pos += n;
                break;
            }
            }
            if (pos >= len && rng() % 2 == 0) {
                break;
            }
        }
        return d;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<int> seq;
        const std::size_t len = rng() % 8;
        for (std::size_t i = 0; i < len; ++i) {
            seq.push_back(static_cast<int>(i));
        }
        D a = random_delta(len);
        const std::vector<int> mid = apply_delta(seq, a);
        D b = random_delta(mid.size());
        const std::vector<int> expect = apply_delta(mid, b);
        const std::string sa = show(a), sb = show(b);
        D c = std::move(a).compose(std::move(b));
        ASSERT_EQ(apply_delta(seq, c), expect)
            << "seed " << seed << " a=" << sa << " b=" << sb << " c=" << show(c);
        ASSERT_TRUE(c.empty() || !c.items().back().is_retain()) << "seed " << seed;
    }
}

TEST(KivoDeltaSeq, ListDeltaOverArenaSlices) {
    using kivo::IdFull;
    using kivo::SliceRange;
    using kivo::SliceWithId;
    using LD = Delta<SliceWithId>;
    LD a;
    a.insert(SliceWithId{SliceRange{0, 3}, IdFull(1, 10, 20), std::nullopt});
    LD b;
    b.del(1);
    LD c = std::move(a).compose(std::move(b));
    ASSERT_EQ(c.items().size(), 1u);
    const SliceWithId& rest = c.items()[0].as_insert().insert;
    EXPECT_EQ(std::get<SliceRange>(rest.values), (SliceRange{1, 3}));
    EXPECT_EQ(rest.id, IdFull(1, 11, 21));

    // Continuing slices of one peer join on push; a placeholder split keeps its start.
    LD d;
    d.insert(SliceWithId{SliceRange{0, 2}, IdFull(1, 0, 0), std::nullopt});
    d.insert(SliceWithId{SliceRange{2, 4}, IdFull(1, 2, 2), std::nullopt});
    ASSERT_EQ(d.items().size(), 1u);
    LD e;
    e.insert(SliceWithId{SliceRange::new_unknown(5), IdFull(2, 0, 0), std::nullopt});
    LD f;
    f.retain(2).del(1);
    LD g = std::move(e).compose(std::move(f));
    ASSERT_EQ(g.items().size(), 2u);
    EXPECT_EQ(std::get<SliceRange>(g.items()[0].as_insert().insert.values), SliceRange::new_unknown(2));
    EXPECT_EQ(std::get<SliceRange>(g.items()[1].as_insert().insert.values), SliceRange::new_unknown(2));
    EXPECT_EQ(g.items()[1].as_insert().insert.id, IdFull(2, 3, 3));
}
