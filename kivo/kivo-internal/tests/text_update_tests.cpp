#include "kivo-common/internal_error.h"
#include "kivo-internal/diff/diff_impl.h"
#include "kivo-internal/diff/offset_vec.h"
#include "kivo-internal/handler/text_update.h"
#include "kivo-internal/utils/string_slice.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kivo {
namespace {

using diff::DiffOp;
using diff::UpdateOptions;

std::string utf8_of(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        utf8::append_char(out, c);
    }
    return out;
}

std::u32string u32_of(std::string_view s) {
    std::u32string out;
    for (std::uint32_t c : text_update::to_scalars(s)) {
        out.push_back(char32_t(c));
    }
    return out;
}

// A text as a string of scalar values, logging every edit; can refuse the
// edit number `refuse_at` (0-based).
class ModelText final : public TextUpdateTarget {
public:
    explicit ModelText(std::string_view text) : s(u32_of(text)) {}

    std::string to_string() const override { return utf8_of(s); }
    std::expected<void, KivoError> insert(std::size_t pos, std::string_view text, PosType type) override {
        EXPECT_EQ(type, PosType::Unicode);
        if (refuse(pos > s.size())) {
            return std::unexpected(KivoError(KivoError::OutOfBound{pos, s.size(), "insert"}));
        }
        s.insert(pos, u32_of(text));
        log.push_back("ins " + std::to_string(pos) + " " + std::string(text));
        return {};
    }
    std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len, PosType type) override {
        EXPECT_EQ(type, PosType::Unicode);
        if (refuse(pos + len > s.size())) {
            return std::unexpected(KivoError(KivoError::OutOfBound{pos + len, s.size(), "delete"}));
        }
        s.erase(pos, len);
        log.push_back("del " + std::to_string(pos) + " " + std::to_string(len));
        return {};
    }

    std::u32string s;
    std::vector<std::string> log;
    std::optional<std::size_t> refuse_at;

private:
    bool refuse(bool out_of_range) {
        const bool r = out_of_range || (refuse_at && *refuse_at == edits_);
        ++edits_;
        return r;
    }
    std::size_t edits_ = 0;
};

// A clock that advances one millisecond at every reading.
class TickingClock final : public WallClock {
public:
    std::int64_t now_ms() const override { return ticks_++; }
    mutable std::int64_t ticks_ = 1000;
};

std::vector<DiffOp> ops_of(std::string_view a, std::string_view b, UpdateOptions options = {}) {
    const auto x = text_update::to_scalars(a);
    const auto y = text_update::to_scalars(b);
    diff::EditScript script;
    EXPECT_TRUE(diff::myers_diff(script, options, x, y));
    return script.ops;
}

TEST(OffsetVec, SignedIndicesReachEveryElementAndNoMore) {
    constexpr std::int64_t m = 3;
    diff::OffsetVec v({10, 11, 12, 13, 14, 15, 16}, m);
    EXPECT_EQ(v.index(-m), 10u);
    EXPECT_EQ(v.index(m), 16u);
    v.index_mut(0) = 99;
    EXPECT_EQ(v.index(0), 99u);
    EXPECT_THROW((void)v.index(-m - 1), InternalError);
    EXPECT_THROW((void)v.index(m + 1), InternalError);
}

TEST(TextUpdate, CharacterCases) {
    struct Case {
        std::string old_text;
        std::string new_text;
        bool refined;
        std::vector<std::string> log;
    };
    const std::string long_a(300, 'a');
    const std::vector<Case> cases = {
        {"same text", "same text", false, {}},
        {"", "héllo", false, {"ins 0 héllo"}},
        {"héllo", "", false, {"del 0 5"}},
        {long_a + "b" + long_a, long_a + "c" + long_a, false, {"ins 300 c", "del 301 1"}},
        {"abc", "axc", true, {"del 1 1", "ins 1 x"}},
        {"abc", "axc", false, {"ins 1 x", "del 2 1"}},
        {"😀 hi", "😀 ho!", true, {"ins 3 o!", "del 5 1"}},
        {"abc", "abXc", false, {"ins 2 X"}},
        {"a😀c", "a😀Xc", true, {"ins 2 X"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ModelText text(cases[i].old_text);
        UpdateOptions options;
        options.use_refined_diff = cases[i].refined;
        ASSERT_TRUE(update(text, cases[i].new_text, options)) << "case " << i;
        EXPECT_EQ(text.to_string(), cases[i].new_text) << "case " << i;
        EXPECT_EQ(text.log, cases[i].log) << "case " << i;
    }
}

TEST(TextUpdate, RefinedSearchPrefersRuns) {
    // Plain Myers may scatter edits over the matching 'a's; the refined
    // search keeps one deletion run and one insertion run.
    const auto refined = ops_of("xaxa", "yaya", UpdateOptions{std::nullopt, true});
    ModelText text("xaxa");
    ASSERT_TRUE(update(text, "yaya", UpdateOptions{std::nullopt, true}));
    EXPECT_EQ(text.to_string(), "yaya");
    EXPECT_LE(refined.size(), 4u);
}

TEST(TextUpdate, RefinedSearchLimitsFallBackToMyers) {
    std::mt19937 rng(7);
    std::string a;
    std::string b;
    for (int i = 0; i < 200; ++i) {
        a.push_back(char('a' + rng() % 3));
    }
    for (int i = 0; i < 100; ++i) {
        b.push_back(char('a' + rng() % 3));
    }
    // 200 x 100 is past the product limit at the top level; pieces below
    // it are finished by the refined search, so both must still be valid.
    for (bool refined : {false, true}) {
        ModelText text(a);
        ASSERT_TRUE(update(text, b, UpdateOptions{std::nullopt, refined}));
        EXPECT_EQ(text.to_string(), b);
    }
}

TEST(TextUpdate, RandomEditsReachTheNewText) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    const std::u32string alphabet = U"ab\ncé😀";
    for (int round = 0; round < 300; ++round) {
        std::u32string a;
        const std::size_t n = rng() % 40;
        for (std::size_t i = 0; i < n; ++i) {
            a.push_back(alphabet[rng() % alphabet.size()]);
        }
        std::u32string b = a;
        for (int e = 0; e < 4; ++e) {
            const std::size_t p = b.empty() ? 0 : rng() % (b.size() + 1);
            if (rng() % 2 && p < b.size()) {
                b.erase(p, 1 + rng() % 3);
            } else {
                b.insert(p, 1 + rng() % 3, alphabet[rng() % alphabet.size()]);
            }
        }
        const UpdateOptions options{std::nullopt, bool(rng() % 2)};
        ModelText t1(utf8_of(a));
        ASSERT_TRUE(update(t1, utf8_of(b), options)) << "seed " << seed;
        ASSERT_EQ(t1.s, b) << "seed " << seed << " round " << round;
        ModelText t2(utf8_of(a));
        ASSERT_TRUE(update_by_line(t2, utf8_of(b), options)) << "seed " << seed;
        ASSERT_EQ(t2.s, b) << "seed " << seed << " round " << round;
    }
}

TEST(TextUpdate, TimeoutAppliesNothing) {
    std::string a;
    std::string b;
    for (int i = 0; i < 400; ++i) {
        a.push_back(char('a' + (i * 7) % 11));
        b.push_back(char('a' + (i * 5) % 13));
    }
    ModelText text(a);
    TickingClock clock;
    auto r = update(text, b, UpdateOptions{0.0, false}, clock);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_timeout());
    EXPECT_EQ(r.error().to_string(), "Timeout");
    EXPECT_EQ(text.to_string(), a);
    EXPECT_TRUE(text.log.empty());

    // Pairs settled by trimming or one-sided edits never read the clock.
    ModelText small("abc");
    TickingClock c2;
    ASSERT_TRUE(update(small, "abXc", UpdateOptions{0.0, false}, c2));
    EXPECT_EQ(small.to_string(), "abXc");
    // Nor does the refined search.
    ModelText refined("abc");
    ASSERT_TRUE(update(refined, "axc", UpdateOptions{0.0, true}, c2));
    EXPECT_EQ(refined.to_string(), "axc");
}

// With a zero limit on the real clock, an update either finishes or times
// out before touching the text: never a mix of old and new.
TEST(TextUpdate, ZeroLimitIsAllOrNothing) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    int timed_out = 0;
    int finished = 0;
    for (int round = 0; round < 12; ++round) {
        std::u32string a;
        std::u32string b;
        const std::u32string alphabet = U"abcdé😀\n ";
        // Small pairs usually finish within the first millisecond, large ones not.
        const std::size_t n = round % 2 ? 20 + rng() % 100 : 500 + rng() % 3000;
        for (std::size_t i = 0; i < n; ++i) {
            a.push_back(alphabet[rng() % alphabet.size()]);
            b.push_back(rng() % 3 == 0 ? alphabet[rng() % alphabet.size()] : a.back());
        }
        if (rng() % 3 == 0) {
            b.resize(rng() % (b.size() + 1));
        }
        for (bool by_line : {false, true}) {
            const UpdateOptions options{0.0, bool(rng() % 2)};
            ModelText text(utf8_of(a));
            auto r = by_line ? update_by_line(text, utf8_of(b), options) : update(text, utf8_of(b), options);
            if (r) {
                ++finished;
                ASSERT_EQ(text.s, b) << "seed " << seed << " round " << round;
            } else {
                ++timed_out;
                ASSERT_TRUE(r.error().is_timeout()) << "seed " << seed;
                ASSERT_EQ(text.s, a) << "seed " << seed << " round " << round;
                ASSERT_TRUE(text.log.empty()) << "seed " << seed;
            }
        }
    }
    EXPECT_EQ(timed_out + finished, 24);
}

// A refused edit, wherever it falls in the script, is an error and not a
// success; the edits before it were made, none after it.
TEST(TextUpdate, RefusalAnywhereIsAnError) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 100; ++round) {
        std::string a;
        std::string b;
        for (int i = 0; i < 30; ++i) {
            a.push_back(char('a' + rng() % 4));
            b.push_back(char('a' + rng() % 4));
        }
        ModelText probe(a);
        ASSERT_TRUE(update(probe, b, UpdateOptions{}));
        if (probe.log.empty()) {
            continue;
        }
        const std::size_t at = rng() % probe.log.size();
        ModelText text(a);
        text.refuse_at = at;
        auto r = update(text, b, UpdateOptions{});
        ASSERT_FALSE(r) << "seed " << seed;
        ASSERT_NE(r.error().refused(), nullptr) << "seed " << seed;
        ASSERT_EQ(text.log,
                  std::vector<std::string>(probe.log.begin(), probe.log.begin() + std::ptrdiff_t(at)))
            << "seed " << seed;
    }
}

TEST(TextUpdate, RefusedEditIsReported) {
    ModelText text("one two three");
    text.refuse_at = 1;
    auto r = update(text, "one 2 three!", UpdateOptions{});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().is_timeout());
    ASSERT_NE(r.error().refused(), nullptr);

    ModelText lines("a\nb\n");
    lines.refuse_at = 0;
    auto r2 = update_by_line(lines, "a\nc\n", UpdateOptions{});
    ASSERT_FALSE(r2);
    EXPECT_NE(r2.error().refused(), nullptr);
    EXPECT_EQ(lines.to_string(), "a\nb\n");
}

TEST(TextUpdate, InvalidNewTextIsRefused) {
    ModelText text("abc");
    auto r = update(text, std::string("a\xFF"), UpdateOptions{});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().refused(), nullptr);
    EXPECT_EQ(text.to_string(), "abc");
    EXPECT_FALSE(update_by_line(text, std::string("\xC3"), UpdateOptions{}));
}

TEST(TextUpdateByLine, Cases) {
    struct Case {
        std::string old_text;
        std::string new_text;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"é1\nline 2\nline 3\n", "é1\nline two\nline 3\n", {"ins 3 line two\n", "del 12 7"}},
        {"a\nb", "a\nb\n", {"ins 2 b\n", "del 4 1"}},
        {"", "x\ny", {"ins 0 x\ny"}},
        {"x\r\ny\n", "", {"del 0 5"}},
        {"a\nb\n", "a\nb\n", {}},
        {"a\nb\nc\n", "a\nc\n", {"del 2 2"}},
        {"a\n😀b\nc", "a\nc", {"del 2 3"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ModelText text(cases[i].old_text);
        ASSERT_TRUE(update_by_line(text, cases[i].new_text, UpdateOptions{})) << "case " << i;
        EXPECT_EQ(text.to_string(), cases[i].new_text) << "case " << i;
        EXPECT_EQ(text.log, cases[i].log) << "case " << i;
    }
}

TEST(TextUpdateByLine, LinesAndIds) {
    EXPECT_EQ(text_update::split_lines(""), std::vector<std::string_view>{});
    EXPECT_EQ(text_update::split_lines("a\n\nb"), (std::vector<std::string_view>{"a\n", "\n", "b"}));
    EXPECT_EQ(text_update::split_lines("a\r\n"), (std::vector<std::string_view>{"a\r\n"}));
    ModelText text("x\ny\nx\n");
    text_update::DiffHookForLine hook(text, "y\nz\nx");
    EXPECT_EQ(hook.old_lines(), (std::vector<std::uint32_t>{0, 1, 0}));
    EXPECT_EQ(hook.new_lines(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(hook.line_id("z\n"), 2u);
    EXPECT_EQ(hook.line_id("new"), 4u);
}

} // namespace
} // namespace kivo
