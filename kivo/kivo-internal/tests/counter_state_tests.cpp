#include "kivo-internal/state/counter_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo {
namespace {

const ContainerIdx kCounterIdx = ContainerIdx::from_raw(5u << 27);

RawOp inc_op(double v) {
    return RawOp{RawOpContent(RawOpContent::Counter{v}), ID(1, 0), 0, kCounterIdx};
}

TEST(CounterState, IncrementsInEitherOrderAndNeverEmpty) {
    for (bool flip : {false, true}) {
        CounterState s = CounterState::new_state(kCounterIdx);
        (void)s.apply_local_op(inc_op(flip ? -1.5 : 1.5), Op{});
        (void)s.apply_local_op(inc_op(flip ? 1.5 : -1.5), Op{});
        EXPECT_EQ(s.value, 0.0);
        EXPECT_FALSE(s.is_state_empty());
        EXPECT_EQ(std::get<CounterDiff>(s.to_diff(DocRef{}).v).increment, 0.0);
        std::vector<std::uint8_t> body;
        s.encode_snapshot_body(body);
        EXPECT_EQ(body.size(), 8u);
    }
}

TEST(CounterState, DiffReportsTheIncrement) {
    CounterState s{kCounterIdx, 3.0};
    Diff d = s.apply_diff_and_convert(CounterInternalDiff(2.0), DiffApplyContext{});
    EXPECT_EQ(s.value, 5.0);
    EXPECT_EQ(std::get<CounterDiff>(d.v).increment, 2.0);
    CounterState t{kCounterIdx, 3.0};
    t.apply_diff(CounterInternalDiff(2.0), DiffApplyContext{});
    EXPECT_EQ(t.get_value(), s.get_value());
    s.apply_diff(CounterInternalDiff(1e-17), DiffApplyContext{});
    EXPECT_EQ(s.value, 5.0 + 1e-17);
    EXPECT_EQ(std::get<CounterDiff>(
                  CounterState{kCounterIdx, 0}.apply_diff_and_convert(CounterInternalDiff(1e-17), {}).v)
                  .increment,
              1e-17);
    EXPECT_FALSE(s.contains_child(ContainerID::new_root("a", ContainerType::Map)));
    EXPECT_TRUE(s.get_child_containers().empty());
}

TEST(CounterState, BodyIsLittleEndianDouble) {
    CounterState s{kCounterIdx, -0.25};
    std::vector<std::uint8_t> body;
    s.encode_snapshot_body(body);
    EXPECT_EQ(body, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xD0, 0xBF}));
    auto v = CounterState::decode_value(body);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->value, KivoValue(-0.25));
    EXPECT_EQ(v->rest.size(), 8u);
    auto back = CounterState::decode_snapshot_fast(kCounterIdx, std::move(*v), StateDecodeContext{});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value, -0.25);
    EXPECT_EQ(back->idx, kCounterIdx);
}

TEST(CounterState, WrongBodiesAreDecodeErrors) {
    for (std::size_t n : {0u, 7u, 9u, 16u}) {
        std::vector<std::uint8_t> body(n, 0);
        EXPECT_FALSE(CounterState::decode_value(body).has_value()) << n;
    }
    EXPECT_FALSE(CounterState::decode_snapshot_fast(kCounterIdx, DecodedValue{KivoValue(std::int64_t(1)), {}},
                                                    StateDecodeContext{})
                     .has_value());
}

} // namespace
} // namespace kivo
