#include "kivo-rle/bool_rle_vec.h"
#include "kivo-rle/rle_vec.h"

#include <gtest/gtest.h>

#include <random>

namespace kivo {
namespace {

// An operation-like element: a run of `len` atoms of one container starting
// at `counter`; `deletion` runs carry a signed length. Runs of the same kind
// in one container merge when they continue each other.
struct FakeOp {
    std::int32_t counter = 0;
    int container = 0;
    bool deletion = false;
    std::int64_t len = 1; // signed for deletions

    [[nodiscard]] std::size_t content_len() const { return std::size_t(len < 0 ? -len : len); }
    [[nodiscard]] bool is_mergable(const FakeOp& next) const {
        return counter + std::int32_t(content_len()) == next.counter && container == next.container &&
               deletion == next.deletion && (len < 0) == (next.len < 0);
    }
    void merge(const FakeOp& next) { len += next.len; }
    friend bool operator==(const FakeOp&, const FakeOp&) = default;
};

static_assert(rle::HasLength<FakeOp>);
static_assert(rle::Mergable<FakeOp>);

TEST(RleVec, PushIntoEmptyAppends) {
    RleVec<FakeOp> v;
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(v.push(FakeOp{5, 1, false, 3}));
    EXPECT_EQ(v.size(), 1u);
    EXPECT_TRUE(v.is_inline());
}

TEST(RleVec, MergesContinuingRunsOnly) {
    struct Row {
        FakeOp next;
        bool merged;
    };
    // Every row starts from A = {counter 0, container 1, insert, len 3}.
    const Row rows[] = {
        {{3, 1, false, 2}, true},  // continues A
        {{4, 1, false, 2}, false}, // counter one higher
        {{3, 2, false, 2}, false}, // other container
        {{3, 1, true, -2}, false}, // other kind
    };
    for (const auto& row : rows) {
        RleVec<FakeOp> v;
        v.push(FakeOp{0, 1, false, 3});
        EXPECT_EQ(v.push(row.next), row.merged);
        if (row.merged) {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_EQ(v[0].content_len(), 5u);
            EXPECT_TRUE(v.is_inline());
        } else {
            ASSERT_EQ(v.size(), 2u);
            EXPECT_EQ(v[1], row.next);
            EXPECT_FALSE(v.is_inline());
        }
    }
}

TEST(RleVec, AtomSpan) {
    RleVec<FakeOp> v;
    EXPECT_EQ(v.atom_span(), 0);
    v.push(FakeOp{7, 1, true, -4});
    EXPECT_EQ(v.atom_span(), 4);
    v.push(FakeOp{20, 1, false, 2});
    EXPECT_EQ(v.atom_span(), 15);

    RleVec<FakeOp> huge;
    huge.push(FakeOp{0, 1, false, std::int64_t(1) << 31});
    EXPECT_THROW((void)huge.atom_span(), InternalError);
}

// Against a model that keeps every pushed op: the merged vector covers the
// same atoms, and no two neighbours are mergeable.
TEST(RleVec, RandomPushesAgainstModel) {
    const unsigned seed = 4242;
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        RleVec<FakeOp> v;
        std::vector<FakeOp> pushed;
        std::int32_t counter = 0;
        for (int i = 0; i < 50; ++i) {
            FakeOp op;
            op.counter = counter + std::int32_t(rng() % 3 == 0 ? 1 : 0);
            op.container = int(rng() % 2);
            op.deletion = rng() % 3 == 0;
            op.len = 1 + std::int64_t(rng() % 4);
            if (op.deletion && rng() % 2) {
                op.len = -op.len;
            }
            counter = op.counter + std::int32_t(op.content_len());
            const bool expect_merge = !pushed.empty() && v[v.size() - 1].is_mergable(op);
            ASSERT_EQ(v.push(op), expect_merge) << "seed " << seed << " round " << round;
            pushed.push_back(op);
        }
        std::size_t atoms = 0;
        for (const auto& op : pushed) {
            atoms += op.content_len();
        }
        std::size_t stored = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            stored += v[i].content_len();
        }
        EXPECT_EQ(stored, atoms);
        EXPECT_EQ(v.first()->counter, pushed.front().counter);
        EXPECT_EQ(v.atom_span(),
                  pushed.back().counter + std::int32_t(pushed.back().content_len()) - pushed.front().counter);
    }
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

std::vector<bool> bool_rle_values(const BoolRleVec& v) {
    std::vector<bool> out;
    auto it = v.iter();
    while (auto b = it.next()) {
        out.push_back(*b);
    }
    return out;
}

TEST(BoolRleVec, RunsAlternateFromFalseAndEmptyRunsAreSkipped) {
    EXPECT_EQ(bool_rle_values(BoolRleVec{{0, 2, 1}}), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(bool_rle_values(BoolRleVec{{2, 0, 1}}), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(bool_rle_values(BoolRleVec{}).empty());
    const BoolRleVec short_runs{{1, 2}};
    auto it = short_runs.iter();
    EXPECT_EQ(it.nth(2), std::optional<bool>(true));
    EXPECT_EQ(it.next(), std::nullopt);
    const BoolRleVec three_runs{{1, 2, 3}};
    auto mid = three_runs.iter();
    EXPECT_EQ(mid.next(), std::optional<bool>(false));
    EXPECT_EQ(mid.nth(1), std::optional<bool>(true));
    EXPECT_EQ(mid.next(), std::optional<bool>(false));
    EXPECT_EQ(mid.nth(5), std::nullopt);
}

} // namespace
} // namespace kivo
