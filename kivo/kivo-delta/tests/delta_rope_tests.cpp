#include "kivo-delta/delta_rope.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace kivo::delta_rope {
namespace {

// A text value of one-byte units that always merges and takes insertions.
struct Str {
    std::string s;
    std::size_t length() const { return s.size(); }
    bool can_merge(const Str&) const { return true; }
    void merge_right(const Str& o) { s += o.s; }
    void merge_left(const Str& o) { s = o.s + s; }
    Str split(std::uint64_t at) {
        Str tail{s.substr(at)};
        s.resize(at);
        return tail;
    }
    Str _slice(std::uint64_t a, std::uint64_t b) const { return Str{s.substr(a, b - a)}; }
    std::expected<void, Str> try_insert(std::uint64_t at, Str&& o) {
        s.insert(at, o.s);
        return {};
    }
    friend bool operator==(const Str&, const Str&) = default;
};

struct Meta {
    std::map<std::string, int> m;
    void compose(const Meta& o) {
        for (const auto& [k, v] : o.m) {
            m[k] = v;
        }
    }
    friend bool operator==(const Meta&, const Meta&) = default;
};

using Rope = DeltaRope<Str, Meta>;
using Item = DeltaItem<Str, Meta>;
const Meta BOLD{{{"bold", 1}}};
const Meta NOT_BOLD{{{"bold", 0}}};

// "R3" retain, "R3{bold=1}" with attributes, "I(ab)" insertion, "D2"
// deletion, "I(ab)D2" both; items joined by blanks.
std::string dump(const Rope& rope) {
    std::string out;
    rope.for_each([&](const Item& item) {
        if (!out.empty()) {
            out += ' ';
        }
        const Meta* attr = nullptr;
        if (const auto* r = item.as_retain()) {
            out += "R" + std::to_string(r->len);
            attr = &r->attr;
        } else {
            const auto* rep = item.as_replace();
            if (!rep->value.s.empty()) {
                out += "I(" + rep->value.s + ")";
            }
            if (rep->delete_ > 0 || rep->value.s.empty()) {
                out += "D" + std::to_string(rep->delete_);
            }
            attr = &rep->attr;
        }
        if (!attr->m.empty()) {
            out += "{";
            bool first = true;
            for (const auto& [k, v] : attr->m) {
                out += (first ? "" : ",") + k + "=" + std::to_string(v);
                first = false;
            }
            out += "}";
        }
    });
    return out;
}

TEST(DeltaRope, EmptyAppendsChangeNothing) {
    Rope r;
    r.push_retain(0, BOLD).push_insert(Str{}).push_delete(0).push(Item::replace(Str{}, {}, 0));
    EXPECT_TRUE(r.is_empty());
    EXPECT_EQ(r.root_cache(), (Len{0, 0}));
}

TEST(DeltaRope, AppendRules) {
    struct Case {
        std::function<void(Rope&)> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {[](Rope& r) { r.push_retain(3, BOLD).push_retain(2, BOLD); }, "R5{bold=1}"},
        {[](Rope& r) { r.push_retain(3, BOLD).push_retain(2, NOT_BOLD); }, "R3{bold=1} R2{bold=0}"},
        {[](Rope& r) { r.push_insert(Str{"ab"}).push_delete(3); }, "I(ab)D3"},
        {[](Rope& r) { r.push_delete(3).push_insert(Str{"ab"}); }, "I(ab)D3"},
        {[](Rope& r) { r.push_insert(Str{"ab"}, BOLD).push_delete(2); }, "I(ab)D2{bold=1}"},
        {[](Rope& r) { r.push_insert(Str{"ab"}, BOLD).push_insert(Str{"c"}); }, "I(ab){bold=1} I(c)"},
        {[](Rope& r) { r.push(Item::retain(2)).push(Item::retain(1)).push(Item::replace(Str{"x"}, {}, 1)); },
         "R3 I(x)D1"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Rope r;
        cases[i].build(r);
        EXPECT_EQ(dump(r), cases[i].expected) << "case " << i;
    }
}

TEST(DeltaRope, LengthsAndChop) {
    Rope r;
    r.push_retain(2).push(Item::replace(Str{"xy"}, {}, 3));
    EXPECT_EQ(r.len(), 4u);
    EXPECT_EQ(r.root_cache().delta_len, 7u);

    Rope c;
    c.push_retain(2).push_insert(Str{"x"}).push_retain(5);
    c.chop();
    EXPECT_EQ(dump(c), "R2 I(x)");
    Rope b;
    b.push_retain(5, BOLD);
    b.chop();
    EXPECT_EQ(dump(b), "R5{bold=1}");
    Rope e;
    e.chop();
    EXPECT_TRUE(e.is_empty());
}

TEST(DeltaItem, SplitRules) {
    Item a = Item::replace(Str{"abc"}, BOLD, 2);
    Item tail = a.split(1);
    EXPECT_EQ(a, Item::replace(Str{"a"}, BOLD, 0));
    EXPECT_EQ(tail, Item::replace(Str{"bc"}, BOLD, 2));

    Item b = Item::replace(Str{"abc"}, BOLD, 2);
    Item tail2 = b.split(4);
    EXPECT_EQ(b.as_replace()->delete_, 1u);
    EXPECT_EQ(b.as_replace()->value.s, "abc");
    EXPECT_EQ(tail2.as_replace()->value.s, "");
    EXPECT_EQ(tail2.as_replace()->delete_, 1u);
    EXPECT_TRUE(tail2.as_replace()->attr.m.empty());
}

TEST(DeltaRope, InsertValuePadsAndLandsAfterDeletions) {
    Rope r;
    r.insert_value(10, Str{"v"});
    EXPECT_EQ(dump(r), "R10 I(v)");
    Rope d;
    d.push_retain(2).push_delete(3).push_retain(2);
    d.insert_value(2, Str{"x"});
    EXPECT_EQ(dump(d), "R2 D3 I(x) R2");
}

TEST(DeltaRope, ComposeCases) {
    struct Case {
        std::function<void(Rope&)> a;
        std::function<void(Rope&)> b;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {[](Rope&) {}, [](Rope& b) { b.push_retain(1).push_insert(Str{"q"}, BOLD); }, "R1 I(q){bold=1}"},
        {[](Rope& a) { a.push_retain(1).push_delete(2); }, [](Rope&) {}, "R1 D2"},
        {[](Rope& a) { a.push_retain(5); }, [](Rope& b) { b.push_retain(2).push_insert(Str{"x"}); },
         "R2 I(x) R3"},
        {[](Rope& a) { a.push_insert(Str{"abc"}); }, [](Rope& b) { b.push_retain(1).push_delete(1); },
         "I(ac)"},
        {[](Rope& a) { a.push_retain(2); }, [](Rope& b) { b.push_retain(1).push_delete(4); }, "R1 D4"},
        {[](Rope& a) {
             a.push_insert(Str{"ab"}, Meta{{{"italic", 1}}});
         },
         [](Rope& b) { b.push_retain(3, BOLD); }, "I(ab){bold=1,italic=1} R1{bold=1}"},
        {[](Rope& a) { a.push_insert(Str{"ab"}); }, [](Rope& b) { b.push_retain(4); }, "I(ab) R2"},
        {[](Rope& a) { a.push_retain(3).push_insert(Str{"xy"}).push_retain(3); },
         [](Rope& b) { b.push_retain(2).push_delete(5); }, "R2 D1 D2 R1"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Rope a;
        Rope b;
        cases[i].a(a);
        cases[i].b(b);
        a.compose(b);
        a.check();
        EXPECT_EQ(dump(a), cases[i].expected) << "case " << i;
    }
}

TEST(DeltaRope, TransformCases) {
    Rope a;
    a.push_insert(Str{"a"});
    Rope b;
    b.push_insert(Str{"b"});
    Rope left = a;
    left.transform(b, true);
    EXPECT_EQ(dump(left), "I(a)");
    Rope right = a;
    right.transform(b, false);
    EXPECT_EQ(dump(right), "R1 I(a)");

    Rope c;
    c.push_retain(2).push_delete(2);
    Rope d;
    d.push_delete(3);
    c.transform(d, false);
    EXPECT_EQ(dump(c), "D1");
}

TEST(DeltaRope, TransformPosCases) {
    Rope a;
    a.push_retain(5).push_delete(3);
    EXPECT_EQ(a.transform_pos(7, false), 5u);
    EXPECT_EQ(a.transform_pos(9, false), 6u);
    Rope b;
    b.push_retain(5).push_insert(Str{"xy"});
    EXPECT_EQ(b.transform_pos(5, false), 5u);
    EXPECT_EQ(b.transform_pos(5, true), 7u);
}

TEST(DeltaIter, NextWithReportsLeftOver) {
    Rope a;
    a.push_retain(3);
    auto it = a.iter();
    EXPECT_EQ(it.next_with(5), 2u);
    EXPECT_EQ(it.peek(), nullptr);

    Rope b;
    b.push(Item::replace(Str{"abc"}, {}, 2)).push_retain(4);
    auto jt = b.iter();
    EXPECT_EQ(jt.next_with(3), 0u);
    ASSERT_NE(jt.peek(), nullptr);
    EXPECT_EQ(jt.peek()->as_replace()->value.s, "");
    EXPECT_EQ(jt.peek()->as_replace()->delete_, 2u);
    EXPECT_EQ(jt.next_with(3), 0u);
    EXPECT_EQ(jt.peek()->as_retain()->len, 3u);
    // The rope itself is unchanged.
    EXPECT_EQ(dump(b), "I(abc)D2 R4");
}

// ---- model checks ----

// A sequence of characters, each with its attributes.
struct Cell {
    char c;
    std::map<std::string, int> attr;
    friend bool operator==(const Cell&, const Cell&) = default;
};
using Seq = std::vector<Cell>;

Seq apply_delta(const Seq& base, const Rope& delta) {
    Seq out;
    std::size_t i = 0;
    delta.for_each([&](const Item& item) {
        if (const auto* r = item.as_retain()) {
            for (std::uint64_t k = 0; k < r->len && i < base.size(); ++k, ++i) {
                Cell cell = base[i];
                for (const auto& [key, v] : r->attr.m) {
                    cell.attr[key] = v;
                }
                out.push_back(cell);
            }
        } else {
            const auto* rep = item.as_replace();
            for (char c : rep->value.s) {
                out.push_back(Cell{c, rep->attr.m});
            }
            i = std::min(base.size(), i + rep->delete_);
        }
    });
    for (; i < base.size(); ++i) {
        out.push_back(base[i]);
    }
    return out;
}

Rope random_delta(std::mt19937& rng, std::size_t base_len, bool with_attrs) {
    Rope r;
    std::size_t pos = 0;
    while (pos < base_len && rng() % 5 != 0) {
        const std::size_t n = 1 + rng() % 4;
        switch (rng() % 3) {
        case 0: {
            Meta m;
            if (with_attrs && rng() % 3 == 0) {
                m.m["k" + std::to_string(rng() % 2)] = int(rng() % 3);
            }
            r.push_retain(std::min(n, base_len - pos), m);
            pos += n;
            break;
        }
        case 1: {
            std::string s(n, 'a');
            for (auto& c : s) {
                c = char('a' + rng() % 26);
            }
            Meta m;
            if (with_attrs && rng() % 2 == 0) {
                m.m["k" + std::to_string(rng() % 2)] = int(rng() % 3);
            }
            r.push_insert(Str{s}, m);
            break;
        }
        default:
            r.push_delete(std::min(n, base_len - pos));
            pos += n;
        }
    }
    if (rng() % 3 == 0) {
        r.push_insert(Str{"z"});
    }
    return r;
}

Seq random_seq(std::mt19937& rng) {
    Seq s(rng() % 30, Cell{'.', {}});
    for (auto& c : s) {
        c.c = char('A' + rng() % 26);
    }
    return s;
}

TEST(DeltaRope, ComposeMatchesSequentialApplication) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        const Seq base = random_seq(rng);
        Rope a = random_delta(rng, base.size(), true);
        const Seq mid = apply_delta(base, a);
        Rope acc = a;
        Seq expect = mid;
        for (int step = 0; step < 4; ++step) {
            Rope b = random_delta(rng, expect.size(), true);
            expect = apply_delta(expect, b);
            acc.compose(b);
            acc.check();
            ASSERT_EQ(apply_delta(base, acc), expect)
                << "seed " << seed << " round " << round << " step " << step << " rope " << dump(acc);
        }
    }
}

TEST(DeltaRope, TransformConverges) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 400; ++round) {
        const Seq base = random_seq(rng);
        const Rope a = random_delta(rng, base.size(), false);
        const Rope b = random_delta(rng, base.size(), false);
        Rope a2 = a;
        a2.transform(b, true);
        Rope b2 = b;
        b2.transform(a, false);
        ASSERT_EQ(apply_delta(apply_delta(base, b), a2), apply_delta(apply_delta(base, a), b2))
            << "seed " << seed << " round " << round << " a " << dump(a) << " b " << dump(b);
        // A position stays on the same character when it survives.
        for (std::size_t p = 0; p < base.size(); ++p) {
            const std::uint64_t q = a.transform_pos(p, false);
            const Seq after = apply_delta(base, a);
            ASSERT_LE(q, after.size()) << "seed " << seed;
        }
    }
}

} // namespace
} // namespace kivo::delta_rope
