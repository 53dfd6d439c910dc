#include "kivo-common/internal_string.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace kivo;

TEST(InternalStringTest, InlineAndShared) {
    InternalString counter("Counter");
    EXPECT_TRUE(counter.is_inline());
    EXPECT_EQ(counter.as_str(), "Counter");
    EXPECT_FALSE(internal_string::interner_contains("Counter"));
    InternalString empty("");
    EXPECT_TRUE(empty.is_inline());
    EXPECT_EQ(empty.unsafe_data() & 0xFF, 1u);
    EXPECT_EQ(counter.unsafe_data() & 0xFF, 1u | (7u << 4));

    {
        InternalString a("eightbyt");
        InternalString b(std::string("eightbyt"));
        EXPECT_FALSE(a.is_inline());
        EXPECT_EQ(a.unsafe_data(), b.unsafe_data());
        EXPECT_EQ(a.shared_count(), 3u);
        EXPECT_TRUE(internal_string::interner_contains("eightbyt"));
        InternalString c = a;
        EXPECT_EQ(a.shared_count(), 4u);
    }
    EXPECT_FALSE(internal_string::interner_contains("eightbyt"));
    InternalString again("eightbyt");
    EXPECT_EQ(again.shared_count(), 2u);
    EXPECT_EQ(again.as_str(), "eightbyt");
}

TEST(InternalStringTest, OrderAndEquality) {
    EXPECT_LT(InternalString(""), InternalString("a"));
    EXPECT_LT(InternalString("Map"), InternalString("Text"));
    EXPECT_LT(InternalString("abc"), InternalString("abcdefghijk"));
    EXPECT_LT(InternalString("abcdefghij"), InternalString("abcdefghijk"));
    EXPECT_EQ(InternalString(""), InternalString(std::string()));
    EXPECT_NE(InternalString(""), InternalString("x"));
    EXPECT_EQ(InternalString("a long shared text"), InternalString("a long shared text"));
    EXPECT_EQ(InternalString("abc").debug_string(), "InternalString(\"abc\")");
    EXPECT_EQ(InternalString("a\"b").debug_string(), "InternalString(\"a\\\"b\")");
}

TEST(InternalStringTest, QuotedLiteralEscapes) {
    const struct {
        std::string_view text;
        std::string_view quoted;
    } rows[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/\xC3\xA9", "\"\x7f/\xC3\xA9\""},
    };
    for (const auto& row : rows) {
        std::string out = "k:";
        append_json_string(out, row.text);
        EXPECT_EQ(out, "k:" + std::string(row.quoted)) << row.quoted;
        EXPECT_EQ(debug_quote(row.text), row.quoted);
    }
    EXPECT_EQ(InternalString("a\nb").debug_string(), "InternalString(\"a\\nb\")");
}

TEST(InternalStringTest, MoveAndAssign) {
    InternalString a("a longer text here");
    InternalString b = std::move(a);
    EXPECT_EQ(b.as_str(), "a longer text here");
    EXPECT_TRUE(a.empty());
    InternalString c("short");
    c = b;
    EXPECT_EQ(c, b);
    c = c;
    EXPECT_EQ(c.as_str(), "a longer text here");
    c = InternalString("tiny");
    EXPECT_EQ(c.as_str(), "tiny");
}

TEST(InternalStringTest, ConcurrentCopiesAndReleases) {
    const std::vector<std::string> texts{"shared text one", "shared text two", "shared text three"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&texts, t] {
            for (int i = 0; i < 2000; ++i) {
                InternalString s(texts[(i + t) % texts.size()]);
                InternalString copy = s;
                ASSERT_EQ(copy.as_str(), texts[(i + t) % texts.size()]);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (const auto& t : texts) {
        InternalString s(t);
        EXPECT_EQ(s.as_str(), t);
    }
}

TEST(InternalStringTest, GrowingPastTheSweepThresholdKeepsLiveHandles) {
    // Enough live texts to push the set's capacity past its first sweep
    // threshold: the sweep must keep every held entry.
    std::vector<InternalString> held;
    held.reserve(70000);
    for (int i = 0; i < 70000; ++i) {
        held.emplace_back("text number " + std::to_string(i));
    }
    EXPECT_GE(internal_string::interner_len(), 70000u);
    for (size_t k = 0; k < held.size(); k += 997) {
        EXPECT_EQ(held[k].as_str(), "text number " + std::to_string(k));
        EXPECT_EQ(held[k].shared_count(), 2u);
    }
    held.clear();
    EXPECT_FALSE(internal_string::interner_contains("text number 0"));
    EXPECT_FALSE(internal_string::interner_contains("text number 69999"));
}
