#include "kivo-internal/utils/string_slice.h"

#include <gtest/gtest.h>

#include <random>

namespace kivo {
namespace {

TEST(StringSlice, FromCopiesIntoOwnedForm) {
    std::string text = "héllo";
    StringSlice s = StringSlice::from(text);
    text[0] = 'X';
    EXPECT_TRUE(s.is_owned());
    EXPECT_EQ(s.as_str(), "héllo");
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.len_bytes(), 6u);
}

TEST(StringSlice, LengthCountsCharacters) {
    EXPECT_EQ(StringSlice::from("a\xC3\xA9\xF0\x9F\x98\x80").length(), 3u);
    EXPECT_EQ(StringSlice::from("a\xC3\xA9\xF0\x9F\x98\x80").rle_len(), 3u);
    EXPECT_EQ(StringSlice().length(), 0u);
}

TEST(StringSlice, ExtendOwnedTakesAnyText) {
    AppendOnlyBytes buf;
    buf.push_str("xxcd");
    StringSlice owned = StringSlice::from("ab");
    ASSERT_TRUE(owned.value_extend(StringSlice(buf.slice(2, 4))).has_value());
    EXPECT_EQ(owned.as_str(), "abcd");
    EXPECT_TRUE(owned.is_owned());
}

TEST(StringSlice, ExtendBufferSliceOnlyWithItsContinuation) {
    AppendOnlyBytes buf;
    buf.push_str("hello");
    AppendOnlyBytes other;
    other.push_str("hello");

    StringSlice s(buf.slice(0, 2));
    ASSERT_TRUE(s.value_extend(StringSlice(buf.slice(2, 5))).has_value());
    ASSERT_NE(s.as_bytes_slice(), nullptr);
    EXPECT_EQ(s.as_bytes_slice()->start(), 0u);
    EXPECT_EQ(s.as_bytes_slice()->end(), 5u);

    StringSlice t(buf.slice(0, 2));
    auto gap = t.value_extend(StringSlice(buf.slice(3, 5)));
    ASSERT_FALSE(gap.has_value());
    EXPECT_EQ(gap.error().as_bytes_slice()->start(), 3u);
    EXPECT_EQ(t.as_str(), "he");

    auto foreign = t.value_extend(StringSlice(other.slice(2, 5)));
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().as_str(), "llo");
    EXPECT_TRUE(foreign.error().as_bytes_slice()->same_buffer(other.slice(0, 0)));

    auto owned = t.value_extend(StringSlice::from("llo"));
    ASSERT_FALSE(owned.has_value());
    EXPECT_EQ(t.as_str(), "he");
}

TEST(StringSlice, TakeSplitsAtCharacterBoundaries) {
    AppendOnlyBytes buf;
    buf.push_str("\xC3\xA9z");
    for (bool owned : {true, false}) {
        StringSlice s = owned ? StringSlice::from("\xC3\xA9z") : StringSlice(buf.slice(0, 3));
        StringSlice none = s.take(0);
        EXPECT_EQ(none.as_str(), "");
        EXPECT_EQ(s.as_str(), "\xC3\xA9z");
        StringSlice head = s.take(1);
        EXPECT_EQ(head.as_str(), "\xC3\xA9");
        EXPECT_EQ(s.as_str(), "z");
        EXPECT_EQ(head.is_owned(), owned);
        if (!owned) {
            EXPECT_EQ(head.as_bytes_slice()->end(), 2u);
            EXPECT_EQ(s.as_bytes_slice()->start(), 2u);
            EXPECT_TRUE(head.as_bytes_slice()->same_buffer(*s.as_bytes_slice()));
        }
        StringSlice rest = s.take(1);
        EXPECT_EQ(rest.as_str(), "z");
        EXPECT_EQ(s.length(), 0u);
        EXPECT_THROW((void)s.take(1), InternalError);
    }
}

// Random takes and extends against a std::u32string of characters.
TEST(StringSlice, RandomTakeAndExtendAgainstModel) {
    const unsigned seed = 99;
    std::mt19937 rng(seed);
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z"};
    for (int round = 0; round < 200; ++round) {
        AppendOnlyBytes buf;
        std::vector<std::string> chars;
        for (int i = 0; i < 30; ++i) {
            chars.push_back(pieces[rng() % 5]);
            buf.push_str(chars.back());
        }
        const bool owned = rng() % 2;
        std::string all;
        for (const auto& c : chars) {
            all += c;
        }
        StringSlice s = owned ? StringSlice::from(all) : StringSlice(buf.slice(0, std::uint32_t(buf.size())));
        std::vector<StringSlice> parts;
        std::size_t left = chars.size();
        while (left > 0) {
            std::size_t n = rng() % (left + 1);
            parts.push_back(s.take(n));
            ASSERT_EQ(parts.back().length(), n) << "seed " << seed;
            left -= n;
        }
        ASSERT_EQ(s.length(), 0u);
        StringSlice joined = std::move(parts.front());
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto r = joined.value_extend(std::move(parts[i]));
            ASSERT_TRUE(r.has_value()) << "seed " << seed << " round " << round;
        }
        EXPECT_EQ(joined.as_str(), all);
        EXPECT_EQ(joined.is_owned(), owned);
    }
}

TEST(StringSlice, BufferSliceOutsideItsBufferStops) {
    AppendOnlyBytes buf;
    buf.push_str("ab");
    EXPECT_THROW((void)buf.slice(1, 3), InternalError);
    EXPECT_THROW((void)buf.slice(2, 1), InternalError);
}

TEST(StringSlice, TryInsertFillsOnlySpareCapacity) {
    // A buffer slice never takes text in.
    AppendOnlyBytes buffer;
    buffer.push_str("ab");
    StringSlice slice(buffer.slice(0, 2));
    auto refused = slice.try_insert(1, StringSlice::from("x"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().as_str(), "x");
    EXPECT_EQ(slice.as_str(), "ab");

    // An owned string takes exactly what fits, counting positions in
    // characters, and never grows.
    StringSlice owned = StringSlice::from("\xC3\xA9z");
    owned.reserve(16);
    const std::size_t cap = owned.capacity();
    ASSERT_GE(cap, 16u);
    const std::string fill(cap - owned.len_bytes() - 4, 'y');
    ASSERT_TRUE(owned.try_insert(1, StringSlice::from(fill)).has_value());
    EXPECT_EQ(owned.as_str(), "\xC3\xA9" + fill + "z");
    ASSERT_TRUE(owned.try_insert(0, StringSlice::from("\xF0\x9F\x98\x80")).has_value());
    EXPECT_EQ(owned.len_bytes(), cap);
    EXPECT_EQ(owned.capacity(), cap);
    auto full = owned.try_insert(2, StringSlice::from("q"));
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().as_str(), "q");
    EXPECT_EQ(owned.as_str(), "\xF0\x9F\x98\x80\xC3\xA9" + fill + "z");

    StringSlice small = StringSlice::from("ab");
    small.reserve(8);
    EXPECT_THROW((void)small.try_insert(3, StringSlice::from("c")), InternalError);
}

TEST(StringSlice, SplitAndSliceCountCharacters) {
    AppendOnlyBytes buffer;
    buffer.push_str("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    for (bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        StringSlice s =
            owned ? StringSlice::from(buffer.slice(0, 10).as_str()) : StringSlice(buffer.slice(0, 10));
        EXPECT_EQ(s._slice(1, 3).as_str(), "\xC3\xA9\xE4\xB8\xAD");
        EXPECT_EQ(s._slice(1, 3).is_owned(), owned);
        StringSlice tail = s.split(2);
        EXPECT_EQ(s.as_str(), "a\xC3\xA9");
        EXPECT_EQ(tail.as_str(), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
        EXPECT_EQ(tail.split(2).as_str(), "");
        StringSlice whole = s.split(0);
        EXPECT_EQ(s.as_str(), "");
        EXPECT_EQ(whole.as_str(), "a\xC3\xA9");
        EXPECT_THROW((void)whole.split(3), InternalError);
        EXPECT_THROW((void)whole._slice(2, 1), InternalError);
    }
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST(StringSlice, MergeTestAndJoins) {
    AppendOnlyBytes buf;
    buf.push_str("abcdef");
    StringSlice a(buf.slice(0, 2));
    StringSlice b(buf.slice(2, 4));
    StringSlice c(buf.slice(5, 6));
    EXPECT_TRUE(a.can_merge(b));
    EXPECT_FALSE(a.can_merge(c));
    EXPECT_FALSE(a.can_merge(StringSlice::from("cd")));
    a.merge_right(b);
    EXPECT_EQ(a.as_str(), "abcd");
    StringSlice d(buf.slice(4, 6));
    d.merge_left(a);
    EXPECT_EQ(d.as_str(), "abcdef");
    EXPECT_FALSE(d.is_owned());

    StringSlice owned;
    EXPECT_GE(owned.capacity(), 32u);
    EXPECT_TRUE(owned.is_empty());
    owned.extend("xy");
    EXPECT_TRUE(owned.can_merge(StringSlice::from("z")));
    owned.merge_right(StringSlice::from("z"));
    owned.merge_left(StringSlice::from("w"));
    EXPECT_EQ(owned.as_str(), "wxyz");
    EXPECT_EQ(debug_string(owned), "StringSlice { bytes: \"wxyz\" }");

    // Extending a buffer slice turns it into an owned string.
    StringSlice e(buf.slice(0, 1));
    e.extend("!");
    EXPECT_TRUE(e.is_owned());
    EXPECT_EQ(e.as_str(), "a!");
}

TEST(StringSlice, Utf16Length) {
    EXPECT_EQ(utf16::count_utf16_len("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), 5u);
    EXPECT_EQ(StringSlice::from("\xF0\x9F\x98\x80").len_utf16(), 2u);
    EXPECT_EQ(StringSlice::from("").len_utf16(), 0u);
}

} // namespace
} // namespace kivo
