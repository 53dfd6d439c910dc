#include "kivo-internal/delta/seq.h"
#include "kivo-internal/delta/string_value.h"
#include "kivo-internal/utils/append_only_bytes.h"
#include "kivo-rle/rle.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

static_assert(delta::DeltaValue<delta::StringValue>);
static_assert(rle::Sliceable<delta::StringValue>);
static_assert(rle::Mergable<BytesSlice>);

TEST(StringValue, TakeExtendAndSlice) {
    struct Case {
        std::size_t n;
        const char* head;
        const char* rest;
    };
    for (const Case& c : {Case{0, "", "abc"}, Case{1, "a", "bc"}, Case{3, "abc", ""}}) {
        delta::StringValue v{"abc"};
        EXPECT_EQ(v.take(c.n).text, c.head);
        EXPECT_EQ(v.text, c.rest);
    }
    delta::StringValue v{"é"};
    EXPECT_TRUE(v.value_extend(delta::StringValue{"x"}));
    EXPECT_EQ(v.text, "éx");
    EXPECT_EQ(v.slice(0, 2).text, "é");
    EXPECT_EQ(v.length(), 3u);

    // As a delta value, adjacent inserts join.
    delta::Delta<delta::StringValue> d;
    using Item = delta::DeltaItem<delta::StringValue, delta::NoAttr>;
    d.push(Item::insert(delta::StringValue{"ab"}));
    d.push(Item::insert(delta::StringValue{"c"}));
    ASSERT_EQ(d.items().size(), 1u);
}

TEST(BytesSlice, MergesOnlyTheSliceThatContinuesIt) {
    AppendOnlyBytes buffer;
    buffer.push_str("abcdefghij");
    BytesSlice a = buffer.slice(0, 4);
    const BytesSlice b = buffer.slice(4, 9);
    EXPECT_TRUE(a.is_mergable(b));
    EXPECT_FALSE(b.is_mergable(a));
    AppendOnlyBytes other;
    other.push_str("abcdefghij");
    EXPECT_FALSE(a.is_mergable(other.slice(4, 9)));
    a.merge(b);
    EXPECT_EQ(a.start(), 0u);
    EXPECT_EQ(a.end(), 9u);
    EXPECT_EQ(a.slice(2, 5).as_str(), "cde");
}

} // namespace
} // namespace kivo
