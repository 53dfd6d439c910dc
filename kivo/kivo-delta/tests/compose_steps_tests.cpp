#include "kivo-delta/compose_steps.h"
#include "kivo-delta/list_delta_meta.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace kivo::delta_rope {
namespace {

// A value of one-byte units.
struct TestText {
    std::string s;
    std::size_t length() const { return s.size(); }
    // Never joined, so every pushed item stays its own leaf.
    bool can_merge(const TestText&) const { return false; }
    void merge_right(const TestText& o) { s += o.s; }
    void merge_left(const TestText& o) { s = o.s + s; }
    TestText split(std::uint64_t at) {
        TestText tail{s.substr(at)};
        s.resize(at);
        return tail;
    }
    TestText _slice(std::uint64_t start, std::uint64_t end) const {
        return TestText{s.substr(start, end - start)};
    }
    friend bool operator==(const TestText&, const TestText&) = default;
};

struct TestMeta {
    std::map<std::string, int> map;
    void compose(const TestMeta& other) {
        for (const auto& [k, v] : other.map) {
            map[k] = v;
        }
    }
    friend bool operator==(const TestMeta&, const TestMeta&) = default;
};

using StepItem = DeltaItem<TestText, TestMeta>;
using StepRope = DeltaRope<TestText, TestMeta>;

StepRope rope_of(std::vector<StepItem> items) {
    StepRope rope;
    for (auto& item : items) {
        rope.push(std::move(item));
    }
    return rope;
}

// "R3" for a retain of 3, "I(ab)D2" for a replacement inserting ab and
// deleting 2, items joined by blanks.
std::string dump_steps(const StepRope& rope) {
    std::string out;
    rope.for_each([&](const StepItem& item) {
        if (!out.empty()) {
            out += ' ';
        }
        if (const auto* r = item.as_retain()) {
            out += "R" + std::to_string(r->len);
        } else {
            const auto* rep = item.as_replace();
            if (!rep->value.s.empty()) {
                out += "I(" + rep->value.s + ")";
            }
            out += "D" + std::to_string(rep->delete_);
        }
    });
    return out;
}

TEST(DeletionStep, RetainBecomesDeletionOfTheSameRun) {
    StepRope a = rope_of({StepItem::retain(5)});
    std::uint64_t left = 2;
    btree::LeafList created = delete_produced(a, 0, left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(dump_steps(a), "D2 R3");
    EXPECT_EQ(a.root_cache(), (Len{3, 5}));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(a.contains_leaf(created[0]));
    EXPECT_EQ(a.get_elem(created[0]).as_retain()->len, 3u);
    a.check();
}

TEST(DeletionStep, InsertionFollowedByItsDeletionVanishes) {
    StepRope a = rope_of({StepItem::replace(TestText{"abc"})});
    std::uint64_t left = 3;
    delete_produced(a, 0, left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(dump_steps(a), "");
    EXPECT_TRUE(a.is_empty());
    EXPECT_EQ(a.root_cache(), (Len{0, 0}));
}

TEST(DeletionStep, ReplacementKeepsItsOwnDeletions) {
    StepRope a =
        rope_of({StepItem::replace(TestText{"abc"}, TestMeta{{{"bold", 1}}}, 4), StepItem::retain(2)});
    std::uint64_t left = 3;
    delete_produced(a, 0, left);
    EXPECT_EQ(dump_steps(a), "D4 R2");
    EXPECT_EQ(a.root_cache(), (Len{2, 6}));
    EXPECT_TRUE(a.to_vec().front().as_replace()->attr.map.empty());
    a.check();
}

TEST(DeletionStep, PureDeletionsArePassedOver) {
    StepRope a = rope_of({StepItem::retain(1), StepItem::replace(TestText{}, {}, 2), StepItem::retain(2)});
    std::uint64_t left = 3;
    delete_produced(a, 0, left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(dump_steps(a), "D1 D2 D2");
    EXPECT_EQ(a.root_cache(), (Len{0, 5}));
}

TEST(DeletionStep, DeletionPastTheEndKeepsTheRest) {
    StepRope a = rope_of({StepItem::retain(2), StepItem::replace(TestText{"xy"})});
    std::uint64_t left = 10;
    delete_produced(a, 1, left);
    EXPECT_EQ(left, 7u);
    EXPECT_EQ(dump_steps(a), "R1 D1");
}

TEST(DeletionStep, StopsWhenTheRangeExceedsWhatIsLeft) {
    StepItem retain = StepItem::retain(3);
    std::uint64_t left = 2;
    EXPECT_THROW((void)(DeletionStep<TestText, TestMeta>{left}(retain)), InternalError);
    StepItem rep = StepItem::replace(TestText{"abc"});
    EXPECT_THROW((void)(DeletionStep<TestText, TestMeta>{left}(rep)), InternalError);
    std::uint64_t none = 0;
    EXPECT_EQ((DeletionStep<TestText, TestMeta>{none}(retain)), std::nullopt);
    EXPECT_EQ(retain.as_retain()->len, 3u);
}

TEST(AttributeStep, ComposesIntoRetainsAndReplacements) {
    StepRope a = rope_of({StepItem::retain(2, TestMeta{{{"bold", 1}}}),
                          StepItem::replace(TestText{"ab"}, TestMeta{{{"x", 5}}})});
    const TestMeta b{{{"bold", 0}, {"italic", 1}}};
    compose_attributes(a, 0, 4, b);
    auto items = a.to_vec();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].as_retain()->attr.map, (std::map<std::string, int>{{"bold", 0}, {"italic", 1}}));
    EXPECT_EQ(items[1].as_replace()->attr.map,
              (std::map<std::string, int>{{"bold", 0}, {"italic", 1}, {"x", 5}}));
    EXPECT_EQ(a.root_cache(), (Len{4, 4}));
}

TEST(AttributeStep, ListFromMoveIsKept) {
    DeltaRope<TestText, ListDeltaMeta> a;
    a.push(DeltaItem<TestText, ListDeltaMeta>::replace(TestText{"ab"}, ListDeltaMeta{true}));
    a.push(DeltaItem<TestText, ListDeltaMeta>::retain(2, ListDeltaMeta{false}));
    compose_attributes(a, 0, 4, ListDeltaMeta{false});
    auto items = a.to_vec();
    EXPECT_TRUE(items[0].as_replace()->attr.from_move);
    EXPECT_FALSE(items[1].as_retain()->attr.from_move);
    compose_attributes(a, 2, 1, ListDeltaMeta{true});
    items = a.to_vec();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[1].as_retain()->attr.from_move);
    EXPECT_FALSE(items[2].as_retain()->attr.from_move);
}

// The unit model: every retained unit, inserted unit and deleted unit is one
// token; produced tokens carry their attributes.
struct Token {
    enum Kind { Retained, Inserted, Deleted } kind;
    char c = 0;
    std::map<std::string, int> attr;
    friend bool operator==(const Token&, const Token&) = default;
};

std::vector<Token> tokens_of(const std::vector<StepItem>& items) {
    std::vector<Token> out;
    for (const auto& item : items) {
        if (const auto* r = item.as_retain()) {
            for (std::uint64_t i = 0; i < r->len; ++i) {
                out.push_back({Token::Retained, 0, r->attr.map});
            }
        } else {
            const auto* rep = item.as_replace();
            for (char c : rep->value.s) {
                out.push_back({Token::Inserted, c, rep->attr.map});
            }
            for (std::uint64_t i = 0; i < rep->delete_; ++i) {
                out.push_back({Token::Deleted, 0, {}});
            }
        }
    }
    return out;
}

TEST(ComposeSteps, RandomStepsAgainstUnitModel) {
    const unsigned seed = 2027;
    std::mt19937 rng(seed);
    for (int round = 0; round < 60; ++round) {
        std::vector<StepItem> initial;
        const int n = 1 + int(rng() % 60);
        for (int i = 0; i < n; ++i) {
            TestMeta meta;
            if (rng() % 2) {
                meta.map["k" + std::to_string(rng() % 3)] = int(rng() % 4);
            }
            if (rng() % 2) {
                initial.push_back(StepItem::retain(1 + rng() % 5, meta));
            } else {
                std::string text(rng() % 4, 'a');
                for (auto& c : text) {
                    c = char('a' + rng() % 26);
                }
                initial.push_back(
                    StepItem::replace(TestText{text}, meta, text.empty() ? 1 + rng() % 2 : rng() % 3));
            }
        }
        std::vector<Token> model = tokens_of(initial);
        StepRope rope = rope_of(initial);
        for (int step = 0; step < 25; ++step) {
            std::uint64_t produced = 0;
            for (const auto& t : model) {
                produced += t.kind != Token::Deleted;
            }
            ASSERT_EQ(rope.root_cache().data_len, produced);
            const std::uint64_t from = produced == 0 ? 0 : rng() % (produced + 1);
            const std::uint64_t len = rng() % 8;
            if (rng() % 2) {
                std::uint64_t left = len;
                delete_produced(rope, from, left);
                std::uint64_t seen = 0;
                std::uint64_t done = 0;
                std::vector<Token> next;
                for (auto& t : model) {
                    if (t.kind == Token::Deleted) {
                        next.push_back(t);
                        continue;
                    }
                    const bool in = seen >= from && seen < from + len;
                    ++seen;
                    if (!in) {
                        next.push_back(t);
                    } else {
                        ++done;
                        if (t.kind == Token::Retained) {
                            next.push_back({Token::Deleted, 0, {}});
                        }
                    }
                }
                model = std::move(next);
                ASSERT_EQ(left, len - done) << "seed " << seed << " round " << round << " step " << step;
            } else {
                TestMeta meta{{{"k" + std::to_string(rng() % 3), int(rng() % 4)}}};
                compose_attributes(rope, from, len, meta);
                std::uint64_t seen = 0;
                for (auto& t : model) {
                    if (t.kind == Token::Deleted) {
                        continue;
                    }
                    if (seen >= from && seen < from + len) {
                        for (const auto& [k, v] : meta.map) {
                            t.attr[k] = v;
                        }
                    }
                    ++seen;
                }
            }
            rope.check();
            ASSERT_EQ(tokens_of(rope.to_vec()), model)
                << "seed " << seed << " round " << round << " step " << step;
            std::uint64_t total = 0;
            for (const auto& item : rope.to_vec()) {
                ASSERT_FALSE(item.is_empty());
                total += item.delta_len();
            }
            ASSERT_EQ(rope.root_cache().delta_len, total);
        }
    }
}

} // namespace
} // namespace kivo::delta_rope
