#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "kivo-btree/rope.h"

namespace kivo::btree {
namespace {

std::vector<size_t> leaf_sizes(const Rope& r) {
    std::vector<size_t> out;
    r.tree().for_each([&](const GapBuffer& g) { out.push_back(g.len()); });
    return out;
}

std::string bytes(size_t n, char c = 'x') {
    return std::string(n, c);
}

std::string text_of(const GapBuffer& g) {
    auto v = g.to_vec();
    return std::string(v.begin(), v.end());
}

TEST(GapBuffer, ViewsShiftAndPush) {
    GapBuffer g = GapBuffer::from_text("abcd");
    g.shift_at(1);
    auto [a, b] = g.as_bytes();
    EXPECT_EQ(std::string(a.begin(), a.end()), "a");
    EXPECT_EQ(std::string(b.begin(), b.end()), "bcd");
    GapBuffer at1 = g;
    ASSERT_TRUE(at1.push('!'));
    EXPECT_EQ(text_of(at1), "a!bcd") << "push writes at the gap";
    g.shift_at(4);
    EXPECT_EQ(text_of(g), "abcd");
    ASSERT_TRUE(g.push('e'));
    EXPECT_EQ(text_of(g), "abcde");
    try {
        g.shift_at(6);
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "index 6 out of range len=5");
    }
}

TEST(GapBuffer, CapacityLimits) {
    GapBuffer g = GapBuffer::from_text(bytes(120));
    EXPECT_FALSE(g.insert_bytes(3, GapBuffer::Bytes(reinterpret_cast<const uint8_t*>(bytes(9).data()), 9)));
    EXPECT_EQ(g.len(), 120u);
    std::string eight = bytes(8, 'y');
    EXPECT_TRUE(g.insert_bytes(3, GapBuffer::Bytes(reinterpret_cast<const uint8_t*>(eight.data()), 8)));
    EXPECT_EQ(g.len(), 128u);
    EXPECT_FALSE(g.push('z'));
    GapBuffer seventy = GapBuffer::from_text(bytes(70)), sixty = GapBuffer::from_text(bytes(60));
    auto refused = seventy.try_insert(10, std::move(sixty));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().len(), 60u);
    GapBuffer sixtyeight = GapBuffer::from_text(bytes(68));
    EXPECT_TRUE(sixtyeight.try_insert(0, GapBuffer::from_text(bytes(60))));
    EXPECT_EQ(sixtyeight.len(), 128u);
    EXPECT_THROW(sixtyeight.merge_right(GapBuffer::from_text("a")), InternalError);
}

TEST(GapBuffer, SplitSliceMerge) {
    GapBuffer g = GapBuffer::from_text("hello world");
    GapBuffer all = g;
    GapBuffer whole = all.split(0);
    EXPECT_TRUE(all.is_empty());
    EXPECT_EQ(text_of(whole), "hello world");
    g.shift_at(3);
    EXPECT_EQ(text_of(g._slice(2, 8)), "llo wo");
    EXPECT_TRUE(g._slice(2, 2).is_empty());
    EXPECT_EQ(g.gap_start(), 3) << "slicing leaves the source alone";
    GapBuffer right = g.split(5);
    EXPECT_EQ(text_of(g), "hello");
    EXPECT_EQ(text_of(right), " world");
    right.merge_left(g);
    EXPECT_EQ(text_of(right), "hello world");
    GapBuffer tail = GapBuffer::from_text("!");
    right.merge_right(tail);
    EXPECT_EQ(text_of(right), "hello world!");
    std::ostringstream os;
    os << GapBuffer::from_text("A");
    EXPECT_EQ(os.str().substr(0, 24), "GapBuffer { buffer: [65,");
    EXPECT_NE(os.str().find("gap_start: 1, gap_len: 127 }"), std::string::npos);
}

TEST(Rope, InsertIntoEmptyAppendsPieces) {
    Rope r;
    r.insert(0, "hello");
    EXPECT_EQ(r.to_string(), "hello");
    EXPECT_EQ(leaf_sizes(r), (std::vector<size_t>{5}));
    EXPECT_FALSE(r.last_leaf());
    Rope big;
    big.insert(0, bytes(300));
    EXPECT_EQ(leaf_sizes(big), (std::vector<size_t>{128, 128, 44}));
    big.insert(300, "!");
    EXPECT_EQ(big.len(), 301u);
    try {
        big.insert(302, "?");
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "index 302 out of range len=301");
    }
    big.check();
}

// A rope with one remembered leaf of `n` bytes whose first byte is at 0.
Rope remembered(size_t n) {
    Rope r;
    r.insert(0, bytes(n - 1));
    r.insert(1, "y");
    EXPECT_TRUE(r.last_leaf());
    EXPECT_EQ(leaf_sizes(r), (std::vector<size_t>{n}));
    return r;
}

TEST(Rope, RememberedLeafEditsInPlaceOrSplits) {
    struct Row {
        size_t leaf, at, n;
        std::vector<size_t> sizes;
    };
    for (const Row& row :
         {Row{100, 50, 27, {127}}, Row{100, 50, 28, {78, 50}}, Row{120, 10, 100, {110, 110}}}) {
        Rope r = remembered(row.leaf);
        std::string model = r.to_string();
        r.insert(row.at, bytes(row.n, 'z'));
        model.insert(row.at, bytes(row.n, 'z'));
        EXPECT_EQ(r.to_string(), model);
        EXPECT_EQ(leaf_sizes(r), row.sizes) << row.leaf << " " << row.at << " " << row.n;
        r.check();
    }
    // Neither part can take the text: the leaf stays cut at 60 and the
    // insertion goes through a query.
    Rope full = remembered(128);
    std::string model = full.to_string();
    full.insert(60, bytes(100, 'q'));
    model.insert(60, bytes(100, 'q'));
    EXPECT_EQ(full.to_string(), model);
    full.check();
}

TEST(Rope, BoundaryRemembersTheEarlierLeaf) {
    Rope r;
    r.insert(0, bytes(200));
    r.insert(128, "a"); // exactly on the boundary of the two leaves
    ASSERT_TRUE(r.last_leaf());
    EXPECT_EQ(r.last_leaf()->start, 0u);
    EXPECT_EQ(r.to_string(), bytes(128) + "a" + bytes(72));
    r.clear();
    EXPECT_EQ(r.len(), 0u);
    EXPECT_FALSE(r.last_leaf());
    r.insert(0, "abc");
    EXPECT_EQ(r.to_string(), "abc");
}

TEST(Rope, DeleteRange) {
    Rope r;
    std::string model = bytes(1000, 'a');
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = char('a' + i % 26);
    r.insert(0, model);
    r.delete_range(10, 20);
    model.erase(10, 10);
    r.delete_range(100, 700);
    model.erase(100, 600);
    EXPECT_EQ(r.to_string(), model);
    r.check();
    EXPECT_THROW(r.delete_range(5, model.size() + 1), InternalError);
}

TEST(Rope, RandomEditsAgainstString) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 rng(seed);
        Rope r;
        std::string model;
        for (int step = 0; step < 1000; ++step) {
            size_t p = model.empty() ? 0 : rng() % (model.size() + 1);
            int op = int(rng() % 10);
            if (op < 7 || model.empty()) {
                size_t n = rng() % 4 == 0 ? rng() % 400 : 1 + rng() % 8;
                std::string t;
                for (size_t i = 0; i < n; ++i)
                    t.push_back(char('a' + rng() % 26));
                // Typing runs: often insert right after the previous insertion.
                r.insert(p, t);
                model.insert(p, t);
            } else {
                size_t q = p + rng() % std::min<size_t>(model.size() - p + 1, op == 9 ? 300 : 5);
                r.delete_range(p, q);
                model.erase(p, q - p);
            }
            ASSERT_NO_THROW(r.check()) << "seed " << seed << " step " << step;
            ASSERT_EQ(r.to_string(), model) << "seed " << seed << " step " << step;
        }
    }
}

TEST(Rope, TypingNonAsciiAtCharacterBoundaries) {
    // Non-ASCII text typed character by character at character boundaries.
    const std::u16string alphabet = u"aé€𝄞";
    auto utf8 = [](char16_t c) -> std::string {
        if (c < 0x80)
            return std::string(1, char(c));
        if (c < 0x800)
            return {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        return {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    };
    Rope r;
    std::string model;
    std::mt19937_64 rng(3);
    size_t cursor = 0;
    for (int i = 0; i < 3000; ++i) {
        char16_t c = alphabet[rng() % 3]; // BMP characters only
        std::string s = utf8(c);
        if (rng() % 20 == 0) {
            // Jump to a character boundary elsewhere.
            cursor = rng() % (model.size() + 1);
            while (cursor < model.size() && (uint8_t(model[cursor]) & 0xC0) == 0x80)
                ++cursor;
        }
        r.insert(cursor, s);
        model.insert(cursor, s);
        cursor += s.size();
    }
    EXPECT_EQ(r.to_string(), model);
    r.check();
}

} // namespace
} // namespace kivo::btree
