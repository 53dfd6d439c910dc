#include "kivo-internal/diff_calc/calculators.h"
#include "kivo-internal/diff_calc/counter_diff_calc.h"
#include "kivo-internal/state/counter_state.h"
#include "kivo-internal/tests/diff_calc_history.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {

using test::HistoryVersion;
using test::OpLogHistory;

InnerContent increment(double by) {
    return InnerContent{FutureInnerContent{FutureInnerContent::Counter{by}}};
}

double counter_at(const OpLogHistory& h, ContainerIdx c, const VersionVector& vv) {
    double sum = 0.0;
    for (const test::CommittedOp* op : h.ops_at(vv)) {
        if (op->op.container == c) {
            sum +=
                std::get<FutureInnerContent::Counter>(std::get<FutureInnerContent>(op->op.content.v).v).value;
        }
    }
    return sum;
}

// The counter's diff between the versions; 0 when the result has none.
std::optional<double> counter_diff(const std::vector<ContainerDiffResult>& results, ContainerIdx c) {
    auto it = std::find_if(results.begin(), results.end(),
                           [&](const ContainerDiffResult& r) { return r.idx == c; });
    if (it == results.end()) {
        return std::nullopt;
    }
    EXPECT_EQ(it->diff_mode, DiffCalcMode::Linear);
    return dynamic_cast<const CounterInternalDiff&>(*it->diff).increment;
}

TEST(CounterDiffCalculator, RandomHistoriesMoveEveryVersionToEveryOther) {
    for (std::uint32_t seed = 0; seed < 10; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        OpLogHistory h;
        const std::vector<ContainerIdx> counters = {h.root("a", ContainerType::Counter),
                                                    h.root("b", ContainerType::Counter)};
        std::vector<HistoryVersion> versions{HistoryVersion{}};
        for (int step = 0; step < 50; ++step) {
            const PeerID peer = 1 + rng() % 3;
            if (rng() % 3 == 0) {
                h.merge_view(peer, 1 + rng() % 3);
            }
            std::vector<std::pair<ContainerIdx, InnerContent>> contents;
            for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) {
                // Whole numbers keep every sum exact.
                contents.emplace_back(counters[rng() % 2], increment(double(int(rng() % 11) - 5)));
            }
            h.commit(peer, std::move(contents));
            versions.push_back(h.version_of(peer));
        }
        auto persistent = make_diff_calculator(true);
        for (int pair = 0; pair < 60; ++pair) {
            const HistoryVersion& a = versions[rng() % versions.size()];
            const HistoryVersion& b = versions[rng() % versions.size()];
            SCOPED_TRACE(pair);
            for (bool persist : {true, false}) {
                auto once = make_diff_calculator(false);
                const auto results = test::diff_between(persist ? *persistent : *once, h.oplog, a, b);
                for (ContainerIdx c : counters) {
                    CounterState state{c, counter_at(h, c, a.vv)};
                    if (auto d = counter_diff(results, c)) {
                        state.apply_diff(CounterInternalDiff(*d), DiffApplyContext{});
                    }
                    EXPECT_EQ(state.value, counter_at(h, c, b.vv));
                }
            }
        }
    }
}

TEST(CounterDiffCalculator, IncrementsBetweenVersionsBothWays) {
    OpLogHistory h;
    const ContainerIdx c = h.root("c", ContainerType::Counter);
    h.commit(1, {{c, increment(10)}});
    const HistoryVersion from = h.version_of(1);
    h.commit(1, {{c, increment(5)}, {c, increment(-2)}});
    const HistoryVersion to = h.version_of(1);
    auto calc = make_diff_calculator(true);
    EXPECT_EQ(counter_diff(test::diff_between(*calc, h.oplog, from, to), c), 3.0);
    EXPECT_EQ(counter_diff(test::diff_between(*calc, h.oplog, to, from), c), -3.0);
    // Equal versions: nothing at all.
    EXPECT_TRUE(test::diff_between(*calc, h.oplog, to, to).empty());
}

TEST(CounterDiffCalculator, ConcurrentVersionsGiveTheirDifference) {
    OpLogHistory h;
    const ContainerIdx c = h.root("c", ContainerType::Counter);
    h.commit(1, {{c, increment(1)}});
    h.merge_view(2, 1);
    h.commit(1, {{c, increment(4)}});
    h.commit(2, {{c, increment(20)}, {c, increment(0.5)}});
    const HistoryVersion one = h.version_of(1);
    const HistoryVersion two = h.version_of(2);
    auto calc = make_diff_calculator(true);
    EXPECT_EQ(counter_diff(test::diff_between(*calc, h.oplog, one, two), c), 20.5 - 4.0);
    auto once = make_diff_calculator(false);
    EXPECT_EQ(counter_diff(test::diff_between(*once, h.oplog, two, one), c), 4.0 - 20.5);
}

TEST(CounterDiffCalculator, OneIdCountsOnceAndOtherContentIsAFault) {
    OpLogHistory h;
    const ContainerIdx c = h.root("c", ContainerType::Counter);
    CounterDiffCalculator calc;
    const RichOp op{Op{0, c, increment(2.5)}, 7, 0, 0, 0, 1};
    calc.apply_change(h.oplog, op, nullptr);
    calc.apply_change(h.oplog, op, nullptr);
    calc.apply_change(h.oplog, RichOp{Op{1, c, increment(1)}, 7, 1, 0, 0, 1}, nullptr);
    EXPECT_EQ(calc.diff_between(VersionVector{}, VersionVector{{7, 1}}), 2.5);
    EXPECT_EQ(calc.diff_between(VersionVector{}, VersionVector{{7, 2}}), 3.5);
    EXPECT_EQ(calc.diff_between(VersionVector{{7, 2}}, VersionVector{{7, 1}}), -1.0);
    // Counters without a stored increment add nothing.
    EXPECT_EQ(calc.diff_between(VersionVector{{7, 2}}, VersionVector{{7, 9}, {8, 3}}), 0.0);
    EXPECT_THROW(
        calc.apply_change(
            h.oplog, RichOp{Op{2, c, InnerContent{MapSet{InternalString("k"), {}}}}, 7, 2, 0, 0, 1}, nullptr),
        InternalError);
}

TEST(CounterDiffCalculator, ChangeBelowEpsilonLeavesTheResult) {
    OpLogHistory h;
    const ContainerIdx c = h.root("c", ContainerType::Counter);
    const ContainerIdx other = h.root("d", ContainerType::Counter);
    h.commit(1, {{c, increment(0.1)}, {c, increment(0.2)}, {c, increment(-0.3)}, {other, increment(1)}});
    ASSERT_NE(0.1 + 0.2 - 0.3, 0.0);
    auto calc = make_diff_calculator(true);
    const auto results = test::diff_between(*calc, h.oplog, HistoryVersion{}, h.latest());
    EXPECT_EQ(counter_diff(results, c), std::nullopt);
    EXPECT_EQ(counter_diff(results, other), 1.0);
}

} // namespace
} // namespace kivo
