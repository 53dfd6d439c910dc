#include "kivo-common/id.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>

#include "kivo-common/internal_error.h"

using namespace kivo;

TEST(IdText, ParsesAndRefuses) {
    struct Row {
        const char* text;
        std::optional<ID> expected;
    };
    const Row rows[] = {
        {"7@12", ID(12, 7)},
        {"-1@12", ID(12, -1)},
        {"+7@+12", ID(12, 7)},
        {"007@12", ID(12, 7)},
        {"-2147483648@0", ID(0, INT32_MIN)},
        {"1@18446744073709551615", ID(UINT64_MAX, 1)},
        {"7@", std::nullopt},
        {"@12", std::nullopt},
        {"7", std::nullopt},
        {"7@12@1", std::nullopt},
        {"7 @12", std::nullopt},
        {"7@-12", std::nullopt},
        {"2147483648@1", std::nullopt},
        {"1@18446744073709551616", std::nullopt},
        {"+@1", std::nullopt},
        {"1@+", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999999999@1", std::nullopt},
    };
    for (const auto& row : rows) {
        auto got = ID::try_from(row.text);
        if (row.expected) {
            ASSERT_TRUE(got.has_value()) << row.text;
            EXPECT_EQ(*got, *row.expected) << row.text;
        } else {
            ASSERT_FALSE(got.has_value()) << row.text;
            EXPECT_EQ(got.error().to_string(), "Decode error: (Invalid ID format)") << row.text;
        }
    }
}

TEST(IdText, IdLpAndTreeId) {
    auto lp = IdLp::try_from("L5@9");
    ASSERT_TRUE(lp);
    EXPECT_EQ(*lp, IdLp(9, 5));
    for (const char* bad : {"l5@9", "L@9", "L-1@9", "5@9", "L4294967296@1", "L1@2@3"}) {
        EXPECT_FALSE(IdLp::try_from(bad)) << bad;
    }
    EXPECT_EQ(ID(12, -3).to_string(), "-3@12");
    EXPECT_EQ(IdLp(12, 40).to_string(), "L40@12");
    EXPECT_EQ(TreeID(12, 0).to_string(), "0@12");
    EXPECT_EQ(TreeID(12, 0).debug_string(), "TreeID { peer: 12, counter: 0 }");
    auto t = TreeID::try_from("3@5");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, TreeID(5, 3));
}

TEST(IdBytes, TwelveByteForm) {
    EXPECT_EQ(ID(1, 2).to_bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2}));
    auto neg = ID(1, -1).to_bytes();
    EXPECT_EQ(std::vector<uint8_t>(neg.begin() + 8, neg.end()),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    for (ID id : {ID(0, 0), ID(UINT64_MAX, INT32_MIN), ID(77, 123456)}) {
        auto back = ID::from_bytes(id.to_bytes());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, id);
    }
    std::vector<uint8_t> eleven(11);
    auto r = ID::from_bytes(eleven);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Invalid ID bytes. Expected 12 bytes but got 11 bytes");
    // Key order equals identifier order for counters >= 0.
    EXPECT_LT(ID(1, 5).to_bytes(), ID(2, 0).to_bytes());
    EXPECT_LT(ID(1, 5).to_bytes(), ID(1, 6).to_bytes());
}

TEST(IdCompact, SerializeRoundTrip) {
    std::vector<uint8_t> out;
    ID(1, -1).serialize(out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x01}));
    ByteReader in(out);
    auto back = ID::deserialize(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, ID(1, -1));
    std::vector<uint8_t> long_counter{0x01, 0x80, 0x80, 0x80, 0x80, 0x10};
    ByteReader bad(long_counter);
    EXPECT_EQ(ID::deserialize(bad).error(), DeserializeError::BadVarint);
}

TEST(IdOrder, SortsByPeerThenCounter) {
    std::vector<ID> ids{ID(2, 0), ID(1, 5), ID(1, -1)};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<ID>{ID(1, -1), ID(1, 5), ID(2, 0)}));
}

TEST(IdCompact, ReservedValuesStop) {
    EXPECT_THROW((void)CompactId::make(1, INT32_MAX), InternalError);
    EXPECT_FALSE(CompactId::try_from(ID(1, INT32_MAX)));
    EXPECT_THROW((void)CompactId::make(1, INT32_MAX - 1).inc(1), InternalError);
    auto c = CompactId::make(3, 10);
    EXPECT_EQ(c.to_id(), ID(3, 10));
    EXPECT_EQ(c.inc(-11).to_id(), ID(3, -1));
    EXPECT_NE(CompactId::make(0, 0).packed_counter(), 0u);
    EXPECT_THROW((void)CompactIdLp::make(1, UINT32_MAX), InternalError);
    EXPECT_THROW((void)IdLp(1, UINT32_MAX).compact(), InternalError);
    EXPECT_FALSE(CompactIdLp::try_from(IdLp(1, UINT32_MAX)));
    EXPECT_EQ(IdLp(4, 9).compact().to_idlp(), IdLp(4, 9));
}

TEST(CounterSpanOps, SetStartEndExtend) {
    CounterSpan a(2, 5);
    a.set_start(10);
    EXPECT_EQ(a, CounterSpan(5, 5));
    CounterSpan r(5, 2);
    r.set_start(0);
    EXPECT_EQ(r, CounterSpan(2, 2));
    CounterSpan r2(5, 2);
    r2.set_start(8);
    EXPECT_EQ(r2, CounterSpan(8, 2));
    CounterSpan e(2, 5);
    e.extend_include(1, 9);
    EXPECT_EQ(e, CounterSpan(1, 9));
    CounterSpan f(2, 5);
    f.set_end(1);
    EXPECT_EQ(f, CounterSpan(2, 2));
    EXPECT_EQ(CounterSpan(3, 7).debug_string(), "3~7");
}

TEST(CounterSpanOps, Slice) {
    EXPECT_EQ(CounterSpan(10, 5).slice(1, 3), CounterSpan(9, 7));
    EXPECT_EQ(CounterSpan(0, 10).slice(2, 4), CounterSpan(2, 4));
    EXPECT_THROW((void)CounterSpan(0, 3).slice(2, 1), InternalError);
    EXPECT_THROW((void)CounterSpan(0, 3).slice(0, 4), InternalError);
    EXPECT_EQ(IdSpan::from_slice(IdSpan(4, 10, 5), 1, 3), IdSpan(4, 9, 7));
}

TEST(IdSpanOps, IntersectionAndSliceRange) {
    EXPECT_EQ(IdSpan(1, 0, 10).get_intersection(IdSpan(1, 5, 20)), IdSpan(1, 5, 10));
    EXPECT_FALSE(IdSpan(1, 0, 10).get_intersection(IdSpan(2, 5, 20)));
    EXPECT_FALSE(IdSpan(1, 0, 5).get_intersection(IdSpan(1, 5, 9)));
    using R = std::pair<size_t, size_t>;
    EXPECT_EQ(IdSpan(1, 5, 8).get_slice_range_on(IdSpan(1, 0, 10)), R(5, 8));
    EXPECT_EQ(IdSpan(1, 8, 5).get_slice_range_on(IdSpan(1, 10, 0)), R(5, 8));
    EXPECT_FALSE(IdSpan(1, 5, 8).get_slice_range_on(IdSpan(2, 0, 10)));
    EXPECT_FALSE(IdSpan(1, 10, 12).get_slice_range_on(IdSpan(1, 0, 10)));
    auto m = IdSpan(3, 1, 4).to_id_span_vec();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.at(3), CounterSpan(1, 4));
}

TEST(IdSpanOps, MergeRuns) {
    struct Row {
        IdSpan a, b;
        std::optional<CounterSpan> merged;
    };
    const Row rows[] = {
        {IdSpan(1, 5, 6), IdSpan(1, 6, 7), CounterSpan(5, 7)},
        {IdSpan(1, 5, 6), IdSpan(1, 4, 3), CounterSpan(5, 3)},
        {IdSpan(1, 0, 4), IdSpan(1, 4, 1), std::nullopt},
        {IdSpan(1, 0, 4), IdSpan(1, 4, 8), CounterSpan(0, 8)},
        {IdSpan(1, 0, 4), IdSpan(1, 4, 5), CounterSpan(0, 5)},
        {IdSpan(1, 7, 4), IdSpan(1, 4, 3), CounterSpan(7, 3)},
        {IdSpan(1, 5, 6), IdSpan(1, 6, 9), CounterSpan(5, 9)},
        {IdSpan(1, 5, 6), IdSpan(1, 4, 1), CounterSpan(5, 1)},
        {IdSpan(1, 5, 6), IdSpan(2, 6, 7), std::nullopt},
        {IdSpan(1, 0, 4), IdSpan(1, 5, 6), std::nullopt},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(row.a.is_mergable(row.b), row.merged.has_value()) << row.a << " " << row.b;
        if (row.merged) {
            IdSpan a = row.a;
            a.merge(row.b);
            EXPECT_EQ(a.counter, *row.merged) << row.a << " " << row.b;
        }
    }
    // 5, 6, 7 join into 5..8 and 7, 6, 5 into 7..4.
    IdSpan up(9, 5, 6);
    for (Counter c : {6, 7}) {
        IdSpan next(9, c, c + 1);
        ASSERT_TRUE(up.is_mergable(next));
        up.merge(next);
    }
    EXPECT_EQ(up.counter, CounterSpan(5, 8));
    IdSpan down(9, 7, 8);
    for (Counter c : {6, 5}) {
        IdSpan next(9, c, c + 1);
        ASSERT_TRUE(down.is_mergable(next));
        down.merge(next);
    }
    EXPECT_EQ(down.counter, CounterSpan(7, 4));
}

TEST(IdText, WidthDoesNotApply) {
    std::ostringstream os;
    os << std::setw(10) << std::setfill('*') << ID(12, 7) << "|" << std::setw(8) << IdLp(1, 2);
    EXPECT_EQ(os.str(), "7@12|L2@1");
}
